/*
 * Turns reference-count mismatches into test failures, through a hook installed while the fixture
 * lives and a teardown pass over the instances.
 */
#include "RefCountFixture.h"

namespace {
void ReportUnbalanced(const FakeObject& iObject) {
  ADD_FAILURE() << "test object '" << iObject.Name() << "' destroyed with reference count "
                << iObject.RefCount() << ", expected " << iObject.ExpectedRefCountAtEnd();
}
}  // namespace

RefCountFixture::RefCountFixture()
    : previousHook_(FakeObject::SetUnbalancedHook(&ReportUnbalanced)) {}

RefCountFixture::~RefCountFixture() {
  // Left to member destruction, the objects would die after this body, with the previous hook
  // already back.
  objects_.clear();
  FakeObject::SetUnbalancedHook(previousHook_);
}

FakeObject& RefCountFixture::Object(const std::string& iName) {
  // Each object has its own heap block, so references returned earlier survive later calls.
  objects_.emplace_back(new FakeObject(iName));
  return *objects_.back();
}

void RefCountFixture::TearDown() {
  for (FakeObject* o : FakeObject::Instances()) {
    EXPECT_EQ(o->RefCount(), o->ExpectedRefCountAtEnd())
        << "reference count of test object '" << o->Name() << "' is not back where it started";
  }
}
