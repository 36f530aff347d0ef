/*
 * Raises a std::logic_error with a fixed text for null handles.
 */
#include "QELErrors.h"

QELNullVarError::QELNullVarError() : std::logic_error("null handle dereferenced") {}
QELNullVarError::~QELNullVarError() = default;

void ThrowErrorNullVar() { throw QELNullVarError(); }
