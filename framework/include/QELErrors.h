// Errors the framework raises as exceptions (the table itself never throws).
#ifndef QELErrors_h
#define QELErrors_h

#include <stdexcept>

#include "QELFrameworkExport.h"

// Raised when an empty handle is dereferenced.
class QELFW_API QELNullVarError : public std::logic_error {
 public:
  QELNullVarError();
  ~QELNullVarError() override;
};

// Reports a null handle that was dereferenced: throws QELNullVarError.
[[noreturn]] QELFW_API void ThrowErrorNullVar();

#endif
