// Picking the session object valid for a product: GetObjectFromHistoUUid
// walks one history group, newest first, and returns the first object that
// the product structure accepts for the product given. A minimal product
// implementation, one pick per rule of the validation order, and the order
// of the questions asked. Exits 0 when every answer is the expected one.
//
// The product structure of this program:
//
//   car                      trailer (alternate product: rearAxle)
//   +- frontAxle             shed
//   |  +- frontBolt
//   +- rearAxle
//      +- rearBolt
//
// The history group "bolt" holds, oldest first: a publication (sketch), an
// object that is no product (note), frontBolt and rearBolt.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Expect.h"
#include "QELIPrdPublication.h"
#include "QELPDMTOSManager.h"
#include "SessionObject.h"

namespace {

// The questions the table asks, in order.
std::vector<std::string> questions;

// A product: it matches itself only, and answers every question from what it
// was given. It is its own session object, so it answers IID_QELBaseUnknown
// as well as IID_QELIProduct.
class Product final : public SessionObject<QELIProduct> {
 public:
  Product(const char* iName, Product* iParent) : name_(iName), parent_(iParent) {}

  int MatchesProduct(QELIProduct* iProduct) override {
    questions.push_back(name_ + ".MatchesProduct(" + NameOf(iProduct) + ")");
    return iProduct == static_cast<QELIProduct*>(this);
  }
  // Handles built from a pointer ask it for the interface and carry the
  // reference it gives: the table releases them.
  QELIProduct_var GetAlternateProduct() override {
    questions.push_back(name_ + ".GetAlternateProduct");
    return QELIProduct_var(alternate_);
  }
  QELIProduct_var GetParentProduct() override {
    questions.push_back(name_ + ".GetParentProduct");
    return QELIProduct_var(parent_);
  }
  QELBaseUnknown_var LookUpProduct(const QELBaseUnknown_var&) override {
    questions.push_back(name_ + ".LookUpProduct");
    return lookUpFinds_ ? QELBaseUnknown_var(this) : QELBaseUnknown_var();
  }
  HRESULT QueryState() override {
    questions.push_back(name_ + ".QueryState");
    return state_;
  }

  void SetAlternate(Product* iAlternate) { alternate_ = iAlternate; }
  void SetLookUpFinds(bool iFinds) { lookUpFinds_ = iFinds; }
  void SetState(HRESULT iState) { state_ = iState; }

  static std::string NameOf(QELIProduct* iProduct) {
    const Product* p = dynamic_cast<const Product*>(iProduct);
    return p ? p->name_ : "null";
  }

 private:
  void* Answer(const IID& iIID) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIProduct)
      return static_cast<QELIProduct*>(this);
    return nullptr;
  }

  std::string name_;
  Product* parent_;
  Product* alternate_ = nullptr;
  bool lookUpFinds_ = false;
  HRESULT state_ = S_OK;
};

// A publication: valid for every product, without any product question.
class Publication final : public SessionObject<QELIPrdPublication> {
  void* Answer(const IID& iIID) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIPrdPublication)
      return static_cast<QELIPrdPublication*>(this);
    return nullptr;
  }
};

// A session object that is neither a product nor a publication: a pick
// passes it over.
class Note final : public SessionObject<QELBaseUnknown> {
  void* Answer(const IID& iIID) override {
    return iIID == IID_QELBaseUnknown ? static_cast<QELBaseUnknown*>(this) : nullptr;
  }
};

_SEQUENCE_octet Uuid(unsigned char iLast) {
  const unsigned char octets[16] = {0xb0, 0x17, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, iLast};
  return _SEQUENCE_octet(octets, 16);
}

// The object picked for iProduct, or null; the reference that comes with it
// is given back at once.
QELBaseUnknown* Pick(QELPDMTOSManager& ioTable, const _SEQUENCE_octet& iHistory,
                     QELIProduct* iProduct, int iMode) {
  Held picked;
  const HRESULT hr = ioTable.GetObjectFromHistoUUid(iHistory, iProduct, picked.Out(), iMode);
  Expect((hr == S_OK) == static_cast<bool>(picked), "S_OK with an object, S_FALSE without");
  return picked.Get();
}

}  // namespace

int main() {
  Product* car = new Product("car", nullptr);
  Product* frontAxle = new Product("frontAxle", car);
  Product* rearAxle = new Product("rearAxle", car);
  Product* frontBolt = new Product("frontBolt", frontAxle);
  Product* rearBolt = new Product("rearBolt", rearAxle);
  Product* trailer = new Product("trailer", nullptr);
  Product* shed = new Product("shed", nullptr);
  trailer->SetAlternate(rearAxle);
  Publication* sketch = new Publication;
  Note* note = new Note;

  const _SEQUENCE_octet bolt = Uuid(0x00);  // the history key
  {
    QELPDMTOSManager table;
    Expect(table.Append(Uuid(1), bolt, sketch, "PUBLICATION_") == S_OK, "Append sketch");
    Expect(table.Append(Uuid(2), bolt, note, "ArvexGCO") == S_OK, "Append note");
    Expect(table.Append(Uuid(3), bolt, frontBolt, "ArvexInstance") == S_OK, "Append frontBolt");
    Expect(table.Append(Uuid(4), bolt, rearBolt, "ArvexInstance") == S_OK, "Append rearBolt");

    // 1. No product: the first live object of the group, the newest.
    Expect(Pick(table, bolt, nullptr, 0) == rearBolt, "no product");
    // 4. The object's own product.
    Expect(Pick(table, bolt, frontBolt, 0) == frontBolt, "its own product");
    // 7. An ancestor of the object's product: rearBolt is passed over.
    Expect(Pick(table, bolt, frontAxle, 0) == frontBolt, "an ancestor");
    Expect(Pick(table, bolt, car, 0) == rearBolt, "the top ancestor, newest first");
    // 5. and 7. The alternate of the product given, here an ancestor.
    questions.clear();
    Expect(Pick(table, bolt, trailer, 0) == rearBolt, "through the alternate product");
    const std::vector<std::string> order = {
        "rearBolt.MatchesProduct(trailer)",  "trailer.GetAlternateProduct",
        "rearBolt.MatchesProduct(rearAxle)", "rearBolt.QueryState",
        "rearBolt.GetParentProduct",         "rearAxle.MatchesProduct(trailer)",
        "rearAxle.MatchesProduct(rearAxle)"};
    Expect(questions == order, "the validation order");
    // 3. and 2. Nothing of the structure matches shed: both bolts fail, the
    // note is no product, and the publication is valid for any product.
    Expect(Pick(table, bolt, shed, 0) == sketch, "a publication");
    // 8. The final look-up, asked of the topmost product reached (car).
    car->SetLookUpFinds(true);
    Expect(Pick(table, bolt, shed, 0) == rearBolt, "the final look-up");
    // 6. It runs only when the object's product's QueryState succeeds, or
    // the mode is non-zero.
    rearBolt->SetState(E_FAIL);
    questions.clear();
    Expect(Pick(table, bolt, shed, 0) == frontBolt, "QueryState failed, mode 0");
    const auto frontBoltAsked =
        std::find(questions.begin(), questions.end(), "frontBolt.MatchesProduct(shed)");
    Expect(std::find(questions.begin(), frontBoltAsked, "car.LookUpProduct") == frontBoltAsked,
           "no look-up for rearBolt");
    Expect(std::find(frontBoltAsked, questions.end(), "car.LookUpProduct") != questions.end(),
           "the look-up for frontBolt");
    Expect(Pick(table, bolt, shed, 1) == rearBolt, "QueryState failed, mode 1");
  }

  const bool balanced =
      car->References() == 1 && frontAxle->References() == 1 && rearAxle->References() == 1 &&
      frontBolt->References() == 1 && rearBolt->References() == 1 && trailer->References() == 1 &&
      shed->References() == 1 && sketch->References() == 1 && note->References() == 1;
  Expect(balanced, "every reference given back");
  for (Product* p : {car, frontAxle, rearAxle, frontBolt, rearBolt, trailer, shed}) p->Release();
  sketch->Release();
  note->Release();

  if (Failures()) return 1;
  std::printf("ProductPick: ok\n");
  return 0;
}
