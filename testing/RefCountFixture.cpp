#include "RefCountFixture.h"

namespace {
void ReportUnbalanced(const FakeObject& iObject) {
  ADD_FAILURE() << "test object '" << iObject.Name() << "' destroyed with reference count "
                << iObject.RefCount() << ", expected " << iObject.ExpectedRefCountAtEnd();
}
}  // namespace

RefCountFixture::RefCountFixture()
    : _PreviousHook(FakeObject::SetUnbalancedHook(&ReportUnbalanced)) {}

RefCountFixture::~RefCountFixture() {
  _Objects.clear();
  FakeObject::SetUnbalancedHook(_PreviousHook);
}

FakeObject& RefCountFixture::Object(const std::string& iName) {
  _Objects.emplace_back(new FakeObject(iName));
  return *_Objects.back();
}

void RefCountFixture::TearDown() {
  for (FakeObject* o : FakeObject::Instances()) {
    EXPECT_EQ(o->RefCount(), o->ExpectedRefCountAtEnd())
        << "reference count of test object '" << o->Name() << "' is not back where it started";
  }
}
