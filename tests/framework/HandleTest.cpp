// Handles on counted objects: liveness through QueryInterface and the balance
// of references through copies, assignments, moves and releases.
#include <gtest/gtest.h>

#include <new>
#include <utility>

#include "FakeObject.h"
#include "QELBaseUnknown_var.h"
#include "QELErrors.h"
#include "QELIProduct.h"
#include "RefCountFixture.h"

namespace {

using HandleTest = RefCountFixture;

// Each object starts with one reference held outside the handles. A handle adds a second only when
// the object answers the query for that handle's interface.
TEST_F(HandleTest, HandleIsNullForNullDeadOrNotOfferingObjects) {
  FakeObject& live = Object("live");
  FakeObject& dead = Object("dead");
  dead.Kill();
  FakeObject& product = Object("product");
  product.AsProductKind();

  {
    QELBaseUnknown_var none(nullptr);
    EXPECT_TRUE(!none);
    QELBaseUnknown_var onDead(dead.Unknown());
    EXPECT_TRUE(!onDead);
    EXPECT_EQ(onDead.Ptr(), nullptr);
    // The object is alive but was not set up as a product, so the query fails and the handle stays
    // empty.
    QELIProduct_var notAProduct(live.Unknown());
    EXPECT_TRUE(!notAProduct);

    QELBaseUnknown_var onLive(live.Unknown());
    EXPECT_FALSE(!onLive);
    EXPECT_EQ(onLive.Ptr(), live.Unknown());
    QELIProduct_var asProduct(product.Unknown());
    ASSERT_FALSE(!asProduct);
    EXPECT_EQ(asProduct.Ptr(), product.AsProduct());

    // One reference from the start and one from the handle. The failed product query on the live
    // object added nothing.
    EXPECT_EQ(live.RefCount(), 2);
    EXPECT_EQ(product.RefCount(), 2);
    EXPECT_EQ(dead.RefCount(), 1);
    // The dead object was really asked, once, and its refusal left its count at 1.
    EXPECT_EQ(dead.CallCount("QI:QELBaseUnknown"), 1);
  }
  // Teardown checks every count is back at 1.
}

TEST_F(HandleTest, CopiesAssignmentsAndMovesBalanceReferences) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  {
    QELBaseUnknown_var ha(a.Unknown());
    QELBaseUnknown_var copy(ha);
    // The original reference, ha and copy.
    EXPECT_EQ(a.RefCount(), 3);

    QELBaseUnknown_var hb(b.Unknown());
    copy = hb;  // drops a, shares b
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_EQ(b.RefCount(), 3);

    // Self-assignment must not lose the reference: b stays at 3, held from the start, by hb and by
    // copy.
    const QELBaseUnknown_var& alias = copy;
    copy = alias;
    EXPECT_EQ(b.RefCount(), 3);

    // The reference changes owner without being counted again, so b stays at 3 while copy becomes
    // empty.
    QELBaseUnknown_var moved(std::move(copy));
    EXPECT_TRUE(!copy);  // NOLINT: testing the moved-from state
    EXPECT_EQ(b.RefCount(), 3);

    // The two handles trade what they hold. Afterwards ha keeps b alive, which is why b is still
    // at 3 and not 2.
    moved = std::move(ha);  // each side ends up owning one reference
    EXPECT_EQ(moved.Ptr(), a.Unknown());
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_EQ(b.RefCount(), 3);

    // Now a is held from the start, by moved and by hb, and b from the start and by ha.
    hb = a.Unknown();  // from a pointer: a fresh query, b given back
    EXPECT_EQ(a.RefCount(), 3);
    EXPECT_EQ(b.RefCount(), 2);

    hb.Release();
    EXPECT_TRUE(!hb);
    EXPECT_EQ(a.RefCount(), 2);
    hb.Release();  // twice: nothing more
    EXPECT_EQ(a.RefCount(), 2);

    QELIProduct_var notProduct(moved);  // cast between handles: a query
    EXPECT_TRUE(!notProduct);
  }
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(b.RefCount(), 1);
}

// The explicit AddRef is the reference that the handle takes over and gives back when it ends: 1,
// 2, still 2, then 1. Without it the handle would release the object's original reference.
TEST_F(HandleTest, AdoptTakesOverAReferenceWithoutAddingOne) {
  FakeObject& a = Object("a");
  a.AddRef();
  {
    QELBaseUnknown_var adopted = QELBaseUnknown_var::Adopt(a.Unknown());
    EXPECT_EQ(a.RefCount(), 2);
  }
  EXPECT_EQ(a.RefCount(), 1);
}

TEST_F(HandleTest, ArrowOnEmptyHandleThrowsNullVarError) {
  QELBaseUnknown_var empty;
  EXPECT_THROW(empty->AddRef(), QELNullVarError);
  EXPECT_THROW(ThrowErrorNullVar(), QELNullVarError);

  FakeObject& a = Object("a");
  QELBaseUnknown_var h(a.Unknown());
  // The handle holds the second reference and this call takes a third. No handle owns that one, so
  // it is released by hand below.
  EXPECT_EQ(h->AddRef(), 3u);
  a.Release();
}

// The exception leaves the handle's constructor, so its destructor never runs and could not give
// back a reference taken before the throw.
TEST_F(HandleTest, QueryThatThrowsLeavesNoReference) {
  FakeObject& a = Object("a");
  a.ThrowOnQuery(1);
  EXPECT_THROW(QELBaseUnknown_var h(a.Unknown()), std::bad_alloc);
  EXPECT_EQ(a.RefCount(), 1);
}

}  // namespace
