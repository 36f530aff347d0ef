// Whether a session object is valid for a product: the decision order over
// publication, own product, alternate product, the state query, the ancestors
// and the final lookup, on small product structures built from test doubles.
#include <gtest/gtest.h>

#include "QELPDMTOSInspector.h"
#include "RefCountFixture.h"

namespace {

using ProductValidationTest = RefCountFixture;

// One product structure: the caller's product and its alternate, the object
// with up to two ancestors, and what a lookup may find. Each case wires the
// part it needs.
struct Shape {
  FakeObject caller{"caller"};
  FakeObject alternate{"alternate"};
  FakeObject object{"object"};
  FakeObject parent{"parent"};
  FakeObject top{"top"};
  FakeObject found{"found"};

  FakeObject* All[6] = {&caller, &alternate, &object, &parent, &top, &found};
};

// The object's product with the two ancestors above it, none of them matching.
void Chain(Shape& s) {
  s.caller.AsProductKind().WithAlternate(&s.alternate);
  s.alternate.AsProductKind();
  s.object.AsProductKind().WithParent(&s.parent);
  s.parent.AsProductKind().WithParent(&s.top);
  s.top.AsProductKind();
}
// Same, with a lookup on the top product that finds something.
void ChainFindable(Shape& s) {
  Chain(s);
  s.top.WithLookUp(&s.found);
}
void FailingStateFindable(Shape& s) {
  ChainFindable(s);
  s.object.WithQueryState(E_FAIL);
}

TEST_F(ProductValidationTest, DecisionOrder) {
  const struct {
    const char* name;
    void (*build)(Shape&);
    int mode;
    HRESULT expected;
    int queryStates;              // asked of the object's own product
    FakeObject Shape::*lookedUp;  // the one product asked LookUpProduct, if any
    bool nullObject = false;
    bool nullProduct = false;
    bool noProductOperation = false;  // nothing but QueryInterface/AddRef/Release
  } kCases[] = {
      {"null object", [](Shape& s) { s.caller.AsProductKind(); }, 0, E_INVALIDARG, 0, nullptr, true,
       false, true},
      {"null object and null product", [](Shape&) {}, 0, E_INVALIDARG, 0, nullptr, true, true,
       true},
      {"null product", [](Shape&) {}, 0, S_OK, 0, nullptr, false, true, true},
      {"publication, though a product that matches nothing",
       [](Shape& s) {
         ChainFindable(s);
         s.object.AsPublicationKind();
       },
       0, S_OK, 0, nullptr, false, false, true},
      {"neither publication nor product", [](Shape& s) { s.caller.AsProductKind(); }, 0,
       E_INVALIDARG, 0, nullptr, false, false, true},
      {"own product matches",
       [](Shape& s) {
         Chain(s);
         s.object.Matching(&s.caller);
       },
       0, S_OK, 0, nullptr},
      {"own product matches the alternate",
       [](Shape& s) {
         Chain(s);
         s.object.Matching(&s.alternate);
       },
       0, S_OK, 0, nullptr},
      {"own product matches the null alternate of a product without one",
       [](Shape& s) {
         s.caller.AsProductKind();
         s.object.AsProductKind().Matching(nullptr);
       },
       0, S_OK, 0, nullptr},
      {"parent matches",
       [](Shape& s) {
         Chain(s);
         s.parent.Matching(&s.caller);
       },
       0, S_OK, 1, nullptr},
      {"top ancestor matches the alternate",
       [](Shape& s) {
         Chain(s);
         s.top.Matching(&s.alternate);
       },
       0, S_OK, 1, nullptr},
      {"failing state, mode 0: no lookup", FailingStateFindable, 0, S_FALSE, 1, nullptr},
      {"failing state, mode non-zero: lookup finds", FailingStateFindable, -3, S_OK, 1,
       &Shape::top},
      {"failing state, mode non-zero: lookup finds nothing",
       [](Shape& s) {
         Chain(s);
         s.object.WithQueryState(E_FAIL);
       },
       1, S_FALSE, 1, &Shape::top},
      {"state S_FALSE counts as success",
       [](Shape& s) {
         ChainFindable(s);
         s.object.WithQueryState(S_FALSE);
       },
       0, S_OK, 1, &Shape::top},
      {"succeeding state, mode 0: lookup finds", ChainFindable, 0, S_OK, 1, &Shape::top},
      {"succeeding state: lookup finds nothing", Chain, 0, S_FALSE, 1, &Shape::top},
      {"no ancestor: the object's own product is asked",
       [](Shape& s) {
         s.caller.AsProductKind();
         s.object.AsProductKind().WithLookUp(&s.found);
       },
       0, S_OK, 1, &Shape::object},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Shape s;
    c.build(s);
    QELIProduct* product = c.nullProduct ? nullptr : s.caller.AsProduct();
    QELBaseUnknown* object = c.nullObject ? nullptr : s.object.Unknown();
    EXPECT_EQ(QELPDMTOSInspector::IsValidPointed(product, object, c.mode), c.expected);

    EXPECT_EQ(s.object.CallCount("QueryState"), c.queryStates);
    for (FakeObject* o : s.All) {
      SCOPED_TRACE(o->Name());
      EXPECT_EQ(o->RefCount(), 1) << "a handle was not released";
      if (o != &s.object) {
        EXPECT_EQ(o->CallCount("QueryState"), 0);
      }
      EXPECT_EQ(o->CallCount("LookUpProduct"), c.lookedUp && o == &(s.*c.lookedUp) ? 1 : 0);
      if (c.noProductOperation) {
        EXPECT_EQ(o->OperationCount(), 0);
      }
    }
  }
}

}  // namespace
