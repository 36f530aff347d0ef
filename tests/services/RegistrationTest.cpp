// Registration and lookup by UUID: the status of every operation for each kind
// of key, what each output holds afterwards, the references the table takes and
// hands out, the two key forms, dead objects, the customer trace lines, and the
// move of a record to a new history chain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

const char kCustomerTrace[] = "ARVEXDMTraces";
// GetType writes this text for a rejected key as well as for an absent one, so the text alone does
// not tell E_INVALIDARG from E_FAIL.
const char kNotFound[] = "NotFoundInMOVRASession";

// Stands in for whatever a caller left in an output before the call.
QELBaseUnknown* const kStale = reinterpret_cast<QELBaseUnknown*>(16);

class RegistrationTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void TearDown() override {
    // The table is inspected before the base TearDown runs, so the check sees the state the test
    // body left behind. Tests that build their own local table call TableFindings on it
    // themselves.
    EXPECT_EQ(TableFindings(Tos()), std::vector<std::string>());
    BasicTableFixture::TearDown();
  }

  // The object registered under iKey, with the reference Locate added given
  // back at once; null when Locate finds nothing.
  QELBaseUnknown* Found(const _SEQUENCE_octet& iKey) {
    // Starting from a non-null value makes an output that Locate failed to write show up: S_FALSE
    // with this pointer still in place breaks the comparison below.
    QELBaseUnknown* object = kStale;
    const HRESULT status = Tos().Locate(iKey, object);
    EXPECT_EQ(status == S_OK, object != nullptr) << "status " << status;
    if (object) object->Release();
    // The reference is already given back, so the result is for comparison and must not be
    // released. It stays valid only as long as the table or the test still holds a reference of
    // its own.
    return object;
  }
  // The status is dropped on purpose of brevity: for an absent key the result is the text of
  // kNotFound, which a comparison with a real type name then exposes.
  std::string TypeOf(const _SEQUENCE_octet& iKey) {
    QELUnicodeString type;
    Tos().GetType(iKey, type);
    return type.ConvertToChar();
  }
  // GetHistoUuid leaves its output alone when it fails, so an absent key gives the Hex of an empty
  // sequence here rather than an error.
  std::string HistoOf(const _SEQUENCE_octet& iKey) {
    _SEQUENCE_octet histo;
    Tos().GetHistoUuid(iKey, histo);
    return Hex(histo);
  }
};

// ---- The status table ---------------------------------------------------------

enum class KeyKind { kRejected, kAbsent, kPresent };

// reduction_ and kind_ are separate facts. S_FALSE is what ExtractUuidInLS answers for a usable
// bare UUID, so it appears on an absent row and on a present row, while S_OK marks a usable
// composite. E_UNEXPECTED and E_INVALIDARG both make a key rejected, and the operations report
// both as E_INVALIDARG.
struct KeyRow {
  const char* name_;
  _SEQUENCE_octet key_;
  HRESULT reduction_;  // what ExtractUuidInLS answers for the key
  KeyKind kind_;       // against a table holding Uuid(1) only
};

// Every row is judged against a table holding Uuid(1). Composite(Uuid(1)) reduces to that UUID and
// is present, but Composite(Uuid(1), Text("v2")) keeps its second component as part of the key and
// is absent, although its reduction also answers S_OK.
std::vector<KeyRow> StatusRows() {
  return {
      {"15 octets", ::Run(15), E_INVALIDARG, KeyKind::kRejected},
      {"empty", _SEQUENCE_octet(), E_INVALIDARG, KeyKind::kRejected},
      {"20 octets, first octet not 16", ::Run(20, 1), E_INVALIDARG, KeyKind::kRejected},
      {"composite that does not split", ::Run(20, 16), E_INVALIDARG, KeyKind::kRejected},
      {"composite whose UUID has 8 octets", Composite(::Run(8), ::Run(8)), E_UNEXPECTED,
       KeyKind::kRejected},
      {"bare UUID never registered", Uuid(2), S_FALSE, KeyKind::kAbsent},
      {"composite of a registered UUID with a second component", Composite(Uuid(1), Text("v2")),
       S_OK, KeyKind::kAbsent},
      {"registered bare UUID", Uuid(1), S_FALSE, KeyKind::kPresent},
      {"composite of the registered UUID, empty second component", Composite(Uuid(1)), S_OK,
       KeyKind::kPresent},
  };
}

// The members are references, so a Call must not outlive the table, row and objects it was built
// from. The test builds it as a temporary for a single run_.
struct Call {
  QELPDMTOSManager& tos_;
  const _SEQUENCE_octet& key_;
  FakeObject& registered_;  // held by the table under Uuid(1)
  FakeObject& other_;       // a second object some calls offer
};

// One history key is composite and the other bare, so replacing one by the other also changes the
// form of the stored key, and a comparison of their Hex texts tells them apart.
const _SEQUENCE_octet kHisto = Composite(Uuid(100), Text("rev A"));
const _SEQUENCE_octet kOtherHisto = Uuid(101);

// The row's KeyKind picks which of the three statuses is expected. A missing key is S_FALSE for
// Remove and Locate but E_FAIL for UpdateHisto, GetType and GetHistoUuid, and Append turns it into
// a new entry with S_OK.
struct Operation {
  const char* name_;
  HRESULT rejected_, absent_, present_;
  // Calls the operation on the row's key and checks its outputs against the
  // status it returned.
  std::function<HRESULT(const Call&)> run_;
};

const Operation kOperations[] = {
    {"Append", E_INVALIDARG, S_OK, S_OK,
     [](const Call& c) {
       // Offering a second object makes a wrong overwrite visible in the counts: the registered
       // object would drop from 2 to 1 and the other one rise from 1 to 2, while the status would
       // be S_OK either way.
       return c.tos_.Append(c.key_, kOtherHisto, c.other_.Unknown(), "ArvexInstance");
     }},
    {"Remove", E_INVALIDARG, S_FALSE, S_OK, [](const Call& c) { return c.tos_.Remove(c.key_); }},
    {"Locate", E_INVALIDARG, S_FALSE, S_OK,
     [](const Call& c) {
       QELBaseUnknown* object = kStale;
       const HRESULT status = c.tos_.Locate(c.key_, object);
       if (status == S_OK) {
         EXPECT_EQ(object, c.registered_.Unknown());
         // The three are the test's own reference, the table's and the one just handed out. The
         // count has to be read before the Release below, which brings it back to 2.
         EXPECT_EQ(c.registered_.RefCount(), 3) << "one more reference for the caller";
         if (object) object->Release();
       } else {
         EXPECT_EQ(object, nullptr);
       }
       return status;
     }},
    {"UpdateHisto", E_INVALIDARG, E_FAIL, S_OK,
     [](const Call& c) {
       const HRESULT status = c.tos_.UpdateHisto(c.key_, kOtherHisto);
       _SEQUENCE_octet histo;
       // The history is read through Uuid(1) and not through the row's key, because a rejected or
       // absent key could not show whether the one existing record was wrongly changed. For the
       // "v2" row the update fails and this must still read kHisto.
       c.tos_.GetHistoUuid(Uuid(1), histo);
       EXPECT_EQ(Hex(histo), Hex(status == S_OK ? kOtherHisto : kHisto));
       return status;
     }},
    {"GetType", E_INVALIDARG, E_FAIL, S_OK,
     [](const Call& c) {
       // The preset text shows that GetType overwrites its output even when it fails, unlike
       // GetHistoUuid, which must leave the caller's content as it was.
       QELUnicodeString type("left by the caller");
       const HRESULT status = c.tos_.GetType(c.key_, type);
       EXPECT_STREQ(type.ConvertToChar(), status == S_OK ? "ArvexReference" : kNotFound);
       return status;
     }},
    {"GetHistoUuid", E_INVALIDARG, E_FAIL, S_OK,
     [](const Call& c) {
       _SEQUENCE_octet histo = Text("left by the caller");
       const HRESULT status = c.tos_.GetHistoUuid(c.key_, histo);
       EXPECT_EQ(Hex(histo), Hex(status == S_OK ? kHisto : Text("left by the caller")));
       return status;
     }},
};

// Nine keys times six operations give 54 runs, each on a fresh table, so no operation sees what an
// earlier one changed. A new row or operation joins the whole grid without further code.
TEST_F(RegistrationTest, EveryOperationAnswersEveryRowOfTheStatusTable) {
  for (const KeyRow& row : StatusRows()) {
    SCOPED_TRACE(row.name_);
    _SEQUENCE_octet reduced;
    // A wrong reduction stops the test at once, since the row's expected statuses rest on it.
    ASSERT_EQ(QELPDMTOSManager::ExtractUuidInLS(row.key_, reduced), row.reduction_);
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(op.name_);
      // The objects are declared outside the inner block so that they outlive the table. Their
      // counts can then be read after its destructor has given its references back.
      FakeObject registered("registered"), other("other");
      {
        QELPDMTOSManager tos;
        ASSERT_EQ(tos.Append(Uuid(1), kHisto, registered.Unknown(), "ArvexReference"), S_OK);
        // The set-up Append may leave entries of its own, so both records are emptied here and the
        // checks at the end of the block speak for the tested operation alone.
        log_.Clear();
        traces_.Clear();

        const HRESULT expected = row.kind_ == KeyKind::kRejected ? op.rejected_
                                 : row.kind_ == KeyKind::kAbsent ? op.absent_
                                                                 : op.present_;
        EXPECT_EQ(op.run_(Call{tos, row.key_, registered, other}), expected);

        const bool removed = std::string(op.name_) == "Remove" && row.kind_ == KeyKind::kPresent;
        const bool added = std::string(op.name_) == "Append" && row.kind_ == KeyKind::kAbsent;
        // A registered object counts 2, one for the test and one for the table. These counts are
        // read before the Locate below, which adds a reference of its own for a moment.
        EXPECT_EQ(registered.RefCount(), removed ? 1 : 2);
        EXPECT_EQ(other.RefCount(), added ? 2 : 1);
        QELBaseUnknown* found = nullptr;
        EXPECT_EQ(tos.Locate(Uuid(1), found), removed ? S_FALSE : S_OK);
        if (found) found->Release();
        EXPECT_EQ(TableFindings(tos), std::vector<std::string>());
        EXPECT_EQ(log_.Entries(), std::vector<std::string>());
        EXPECT_EQ(traces_.Text(kCustomerTrace), "");
      }
      EXPECT_EQ(registered.RefCount(), 1);
      EXPECT_EQ(other.RefCount(), 1);
    }
  }
}

// ---- Append's own refusals -------------------------------------------------------

TEST_F(RegistrationTest, AppendRefusesBeforeTouchingAnything) {
  FakeObject& held = Object("held");
  FakeObject& offered = Object("offered");
  ASSERT_EQ(Tos().Append(Uuid(1), kHisto, held.Unknown(), "ArvexReference"), S_OK);
  // The cases come in pairs. With a registered key, valid arguments would be answered S_OK as a
  // duplicate, so E_INVALIDARG there shows that the arguments are checked before a match is
  // accepted. With a new key, the checks below show that no half-made entry remains.
  const struct {
    const char* name_;
    _SEQUENCE_octet _Uuid;
    _SEQUENCE_octet histo_;
    bool nullObject_;
    const char* _Type;
  } kCases[] = {
      {"null object, registered key", Uuid(1), kHisto, true, "ArvexInstance"},
      {"null object, new key", Uuid(2), kHisto, true, "ArvexInstance"},
      {"empty type, registered key", Uuid(1), kHisto, false, ""},
      {"empty type, new key", Uuid(2), kHisto, false, ""},
      {"empty type, rejected key", ::Run(15), kHisto, false, ""},
      {"8-octet history key, registered key", Uuid(1), ::Run(8), false, "ArvexInstance"},
      {"8-octet history key, new key", Uuid(2), ::Run(8), false, "ArvexInstance"},
      {"history key whose UUID has 8 octets, registered key", Uuid(1),
       Composite(::Run(8), ::Run(8)), false, "ArvexInstance"},
      {"history key whose UUID has 8 octets, new key", Uuid(2), Composite(::Run(8), ::Run(8)),
       false, "ArvexInstance"},
  };
  // The cases share one table, so a change let through by one case would also fail the cases after
  // it.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    EXPECT_EQ(Tos().Append(c._Uuid, c.histo_, c.nullObject_ ? nullptr : offered.Unknown(), c._Type),
              E_INVALIDARG);
    EXPECT_EQ(offered.RefCount(), 1);
    EXPECT_EQ(Found(Uuid(1)), held.Unknown());
    EXPECT_EQ(Found(Uuid(2)), nullptr);
    EXPECT_EQ(HistoOf(Uuid(1)), Hex(kHisto));
    EXPECT_EQ(TypeOf(Uuid(1)), "ArvexReference");
  }
  EXPECT_EQ(offered.Calls(), std::vector<std::string>()) << "the refused object is never asked";
}

// ---- What a record keeps ------------------------------------------------------------

TEST_F(RegistrationTest, RecordKeepsReducedUuidHistoryKeyAsPassedAndTypeCompressed) {
  // The UUID key is stored reduced, the history key exactly as passed, and the type in a short
  // form when it is known. Composite(Uuid(2)) is thus stored as Uuid(2), yet the history key
  // Composite(Uuid(50)) keeps its composite form. "ArvexRoot" becomes "2", and "SomeOtherType"
  // stays as it is.
  const struct {
    const char* name_;
    _SEQUENCE_octet _Uuid;
    _SEQUENCE_octet storedUuid_;
    _SEQUENCE_octet histo_;
    const char* _Type;
    const char* storedType_;
  } kCases[] = {
      {"bare keys, known type", Uuid(1), Uuid(1), Uuid(50), "ArvexReference", "1"},
      {"composite UUID key, empty second component", Composite(Uuid(2)), Uuid(2), Uuid(50),
       "PUBLICATION_", "D"},
      {"composite UUID key with a second component", Composite(Uuid(3), Text("v2")),
       Composite(Uuid(3), Text("v2")), Uuid(50), "ArvexSpecInstance", "B"},
      {"composite history key", Uuid(4), Uuid(4), Composite(Uuid(50), Text("rev B"), Text("x")),
       "ArvexConnectionRoot", "A"},
      {"history key of composite form with empty second component", Uuid(5), Uuid(5),
       Composite(Uuid(50)), "ArvexRoot", "2"},
      {"unknown type", Uuid(6), Uuid(6), Uuid(50), "SomeOtherType", "SomeOtherType"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    FakeObject& object = Object(c.name_);
    ASSERT_EQ(Tos().Append(c._Uuid, c.histo_, object.Unknown(), c._Type), S_OK);
    // The inspector is asked with the stored form of the key, whereas the calls further down use
    // the form the caller registered and rely on the table to reduce it again.
    const Record* record = Inspector::RetrieveRecordByUuid(Tos(), c.storedUuid_);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetObject(), object.Unknown());
    EXPECT_EQ(Hex(Inspector::Uuid(*record)), Hex(c.storedUuid_));
    EXPECT_EQ(Hex(Inspector::HistoUuid(*record)), Hex(c.histo_));
    EXPECT_STREQ(Inspector::StoredType(*record).CastToCharPtr(), c.storedType_);

    // Reading back through the public calls shows that the short type is expanded again:
    // "PUBLICATION_" is stored as "D" and still comes out in full.
    QELUnicodeString type;
    EXPECT_EQ(Tos().GetType(c._Uuid, type), S_OK);
    EXPECT_STREQ(type.ConvertToChar(), c._Type);
    _SEQUENCE_octet histo;
    EXPECT_EQ(Tos().GetHistoUuid(c._Uuid, histo), S_OK);
    EXPECT_EQ(Hex(histo), Hex(c.histo_));
  }
}

// ---- Key forms ------------------------------------------------------------------------

TEST_F(RegistrationTest, KeyFormsThatReduceAlikeFindOneRecord) {
  const _SEQUENCE_octet u = Uuid(7);
  // Only a non-empty second component sets a composite apart from its bare UUID. Components after
  // it play no part, so Composite(u, {}, Text("t"), Text("f")) finds the entry made under u, while
  // "v2" and "v3" name two different entries.
  const struct {
    const char* name_;
    _SEQUENCE_octet registered_;
    _SEQUENCE_octet lookup_;
    bool found_;
  } kCases[] = {
      {"bare, then bare", u, u, true},
      {"bare, then composite with empty second", u, Composite(u), true},
      {"composite with empty second, then bare", Composite(u), u, true},
      {"composite with empty second, then with other empty components", Composite(u),
       Composite(u, {}, Text("t"), Text("f")), true},
      {"composite with second, then itself", Composite(u, Text("v2")), Composite(u, Text("v2")),
       true},
      {"composite with second, then bare", Composite(u, Text("v2")), u, false},
      {"composite with second, then empty second", Composite(u, Text("v2")), Composite(u), false},
      {"composite with second, then another second", Composite(u, Text("v2")),
       Composite(u, Text("v3")), false},
      {"bare, then composite with second", u, Composite(u, Text("v2")), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    FakeObject object("object");
    FakeObject second("second");
    {
      QELPDMTOSManager tos;
      ASSERT_EQ(tos.Append(c.registered_, kHisto, object.Unknown(), "ArvexReference"), S_OK);
      QELBaseUnknown* found = kStale;
      EXPECT_EQ(tos.Locate(c.lookup_, found), c.found_ ? S_OK : S_FALSE);
      EXPECT_EQ(found, c.found_ ? object.Unknown() : nullptr);
      if (found) found->Release();
      QELUnicodeString type;
      EXPECT_EQ(tos.GetType(c.lookup_, type), c.found_ ? S_OK : E_FAIL);

      // Appending under the lookup key registers a second entry exactly when
      // the first was not found.
      EXPECT_EQ(tos.Append(c.lookup_, kHisto, second.Unknown(), "ArvexInstance"), S_OK);
      // Append answers S_OK for a duplicate too, so the count is what tells the cases apart: 1
      // means the first entry was matched and second was not taken, 2 means a second entry now
      // holds it.
      EXPECT_EQ(second.RefCount(), c.found_ ? 1 : 2);
      EXPECT_EQ(object.RefCount(), 2);
      EXPECT_EQ(TableFindings(tos), std::vector<std::string>());
    }
  }
}

// ---- References -------------------------------------------------------------------------

TEST_F(RegistrationTest, ReferencesAreExactThroughAFullLife) {
  FakeObject& first = Object("first");
  FakeObject& second = Object("second");
  ASSERT_EQ(Tos().Append(Uuid(1), kHisto, first.Unknown(), "ArvexReference"), S_OK);
  EXPECT_EQ(first.RefCount(), 2) << "one held by the table";

  QELBaseUnknown* a = nullptr;
  QELBaseUnknown* b = nullptr;
  ASSERT_EQ(Tos().Locate(Uuid(1), a), S_OK);
  ASSERT_EQ(Tos().Locate(Composite(Uuid(1)), b), S_OK);
  // Four is the test's reference, the table's, and one each for a and b. Both key forms lead to
  // the same object, and each successful Locate has to be matched by one Release.
  EXPECT_EQ(first.RefCount(), 4) << "one more per object handed out";
  a->Release();
  b->Release();
  EXPECT_EQ(first.RefCount(), 2);

  // A duplicate registration changes nothing and takes nothing.
  EXPECT_EQ(Tos().Append(Uuid(1), kOtherHisto, second.Unknown(), "ArvexInstance"), S_OK);
  // The S_OK above does not mean that the object was taken. A caller that needs to know has to
  // look the key up and compare.
  EXPECT_EQ(second.RefCount(), 1);
  EXPECT_EQ(second.Calls(), std::vector<std::string>());
  EXPECT_EQ(Found(Uuid(1)), first.Unknown());
  EXPECT_EQ(TypeOf(Uuid(1)), "ArvexReference");
  EXPECT_EQ(HistoOf(Uuid(1)), Hex(kHisto));

  // Removal gives the table's reference back.
  EXPECT_EQ(Tos().Remove(Uuid(1)), S_OK);
  EXPECT_EQ(first.RefCount(), 1);
  EXPECT_EQ(Found(Uuid(1)), nullptr);
  EXPECT_EQ(Tos().Remove(Uuid(1)), S_FALSE);
  // A second release by the repeated Remove would have brought the count to 0 while the test still
  // holds the object.
  EXPECT_EQ(first.RefCount(), 1);

  // Registering again makes a fresh entry with what the new call brings.
  EXPECT_EQ(Tos().Append(Composite(Uuid(1)), kOtherHisto, second.Unknown(), "ArvexInstance"), S_OK);
  EXPECT_EQ(second.RefCount(), 2);
  EXPECT_EQ(Found(Uuid(1)), second.Unknown());
  EXPECT_EQ(TypeOf(Uuid(1)), "ArvexInstance");
  EXPECT_EQ(HistoOf(Uuid(1)), Hex(kOtherHisto));
}

// ---- Dead objects --------------------------------------------------------------------------

TEST_F(RegistrationTest, LocatePurgesADeadObjectAndAppendWaitsForThatPurge) {
  FakeObject& dead = Object("dead");
  FakeObject& fresh = Object("fresh");
  ASSERT_EQ(Tos().Append(Uuid(1), kHisto, dead.Unknown(), "ArvexReference"), S_OK);
  // Kill leaves the reference count alone, so the table still holds its reference and the entry
  // stays linked until something tests the object.
  dead.Kill();
  dead.ClearCalls();

  // Append does not test the registered object: the dead entry stays.
  EXPECT_EQ(Tos().Append(Uuid(1), kOtherHisto, fresh.Unknown(), "ArvexInstance"), S_OK);
  // The dead entry still occupies the key, so this registration is treated as a duplicate and
  // fresh is not taken, even though the status was S_OK.
  EXPECT_EQ(fresh.RefCount(), 1);
  // Neither does GetType.
  QELUnicodeString type;
  EXPECT_EQ(Tos().GetType(Uuid(1), type), S_OK);
  EXPECT_STREQ(type.ConvertToChar(), "ArvexReference");
  EXPECT_EQ(dead.Calls(), std::vector<std::string>());
  EXPECT_EQ(dead.RefCount(), 2);

  QELBaseUnknown* object = kStale;
  // Locate tests the object with one query for QELBaseUnknown. When that fails it unlinks the
  // entry, gives the table's reference back, 2 to 1, and answers as if the key had never been
  // registered.
  EXPECT_EQ(Tos().Locate(Uuid(1), object), S_FALSE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(dead.RefCount(), 1) << "the table's reference goes with the purge";
  EXPECT_EQ(dead.CallCount("QI:QELBaseUnknown"), 1);

  dead.ClearCalls();
  object = kStale;
  EXPECT_EQ(Tos().Locate(Uuid(1), object), S_FALSE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(dead.Calls(), std::vector<std::string>()) << "nothing left to test";
  EXPECT_EQ(Tos().GetType(Uuid(1), type), E_FAIL);
  EXPECT_STREQ(type.ConvertToChar(), kNotFound);
  EXPECT_EQ(traces_.Text(kCustomerTrace), "");

  // With the dead entry gone the same call that was ignored above now registers fresh, which
  // raises its count from 1 to 2.
  EXPECT_EQ(Tos().Append(Uuid(1), kOtherHisto, fresh.Unknown(), "ArvexInstance"), S_OK);
  EXPECT_EQ(fresh.RefCount(), 2);
  EXPECT_EQ(Found(Uuid(1)), fresh.Unknown());
}

TEST_F(RegistrationTest, PurgeOfADeadObjectWritesNoCustomerLine) {
  TraceOn on(kCustomerTrace);
  FakeObject& dead = Object("dead");
  ASSERT_EQ(Tos().Append(Uuid(1), kHisto, dead.Unknown(), "ArvexReference"), S_OK);
  // The Append has just written its own line on the active trace. Clearing it leaves the final
  // check to the purge, which stays silent where Remove would write a line.
  traces_.Clear();
  dead.Kill();
  EXPECT_EQ(Found(Uuid(1)), nullptr);
  EXPECT_EQ(traces_.Text(kCustomerTrace), "");
}

// ---- Customer trace ------------------------------------------------------------------------

// At each piece written on the customer trace, notes whether the table then
// finds the key's object.
class RegistrationWitness : public QELTraceSink {
 public:
  // The sink installs itself and remembers the one it replaces. SetSink is called in the last
  // initializer, so the other members are ready before a write can arrive. Witnesses must end in
  // the reverse order of their creation for the right sink to be restored.
  RegistrationWitness(const QELPDMTOSManager& iTos, const _SEQUENCE_octet& iKey)
      : tos_(iTos), key_(iKey), previous_(QELTrace::SetSink(this)) {}
  ~RegistrationWitness() override { QELTrace::SetSink(previous_); }
  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    // The text is passed on first, so the fixture's trace record still receives each piece while
    // the witness is installed.
    if (previous_) previous_->Write(iTrace, iText, iLength);
    QELUnicodeString type;
    // The table is queried from inside its own Append or Remove. GetType suits this because it
    // neither tests the object nor takes a reference, so watching does not disturb the counts or
    // calls under test.
    registered_.push_back(tos_.GetType(key_, type) == S_OK);
  }
  std::vector<bool> registered_;

 private:
  const QELPDMTOSManager& tos_;
  _SEQUENCE_octet key_;
  QELTraceSink* previous_;
};

TEST_F(RegistrationTest, ActiveCustomerTraceGetsOneLinePerRegistrationAndRemoval) {
  TraceOn on(kCustomerTrace);
  FakeObject& object = Object("object");
  object.WithPSName("Bolt M6.1");
  RegistrationWitness witness(Tos(), Uuid(1));

  ASSERT_EQ(Tos().Append(Uuid(1), kHisto, object.Unknown(), "ArvexReference"), S_OK);
  // Calls that register or remove nothing write nothing.
  EXPECT_EQ(Tos().Append(Uuid(1), kHisto, Object("again").Unknown(), "ArvexReference"), S_OK);
  EXPECT_EQ(Tos().Remove(Uuid(2)), S_FALSE);
  EXPECT_EQ(Tos().Remove(::Run(15)), E_INVALIDARG);
  ASSERT_EQ(Tos().Remove(Composite(Uuid(1))), S_OK);

  EXPECT_EQ(traces_.Text(kCustomerTrace),
            "Added in TOS : Bolt M6.1\nRemoving from TOS : Bolt M6.1\n");
  // Each line: the prefix, then the name with the line end.
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {kCustomerTrace, "Added in TOS : "},
      {kCustomerTrace, "Bolt M6.1\n"},
      {kCustomerTrace, "Removing from TOS : "},
      {kCustomerTrace, "Bolt M6.1\n"},
  };
  EXPECT_EQ(traces_.Pieces(), pieces);
  // Added once linked, removing while still linked.
  EXPECT_EQ(witness.registered_, std::vector<bool>({true, true, true, true}));
  // The name is asked once per line written, so the duplicate Append and the two failed Removes
  // ask for nothing.
  EXPECT_EQ(object.CallCount("GetPSName"), 2);
}

TEST_F(RegistrationTest, InactiveCustomerTraceWritesNothingAndAsksNoName) {
  // Level 0 keeps the trace off. The table must then skip fetching the name altogether, including
  // the query for QELIPSNamed, and not merely drop the finished text.
  TraceOn off(kCustomerTrace, 0);
  FakeObject& object = Object("object");
  ASSERT_EQ(Tos().Append(Uuid(1), kHisto, object.Unknown(), "ArvexReference"), S_OK);
  ASSERT_EQ(Tos().Remove(Uuid(1)), S_OK);
  EXPECT_EQ(traces_.Text(kCustomerTrace), "");
  EXPECT_EQ(object.CallCount("GetPSName"), 0);
  EXPECT_EQ(object.CallCount("QI:QELIPSNamed"), 0);
  EXPECT_EQ(object.OperationCount(), 0);
}

TEST_F(RegistrationTest, OneCustomerTraceServesEveryTable) {
  QELPDMTOSManager second, third;
  // Together with the fixture's own table three tables are alive here, and they share a single
  // trace object.
  EXPECT_EQ(QELPDMCustTrace::CountAlive(kCustomerTrace), 1);
}

// ---- UpdateHisto ----------------------------------------------------------------------------

TEST_F(RegistrationTest, UpdateHistoMovesTheRecordToTheHeadOfItsNewHistoryChain) {
  const _SEQUENCE_octet shared = Uuid(60);
  // Moving depends on the stored content, not on the chain. Composite(shared) falls in the same
  // chain as shared but differs in content, so the record is relinked at the head. Passing the
  // stored key again leaves it where it was.
  const struct {
    const char* name_;
    _SEQUENCE_octet newHisto_;
    bool moves_;
  } kCases[] = {
      {"new history key", Uuid(61), true},
      {"new composite history key", Composite(Uuid(62), Text("rev C")), true},
      {"same key in composite form: same chain, new content", Composite(shared), true},
      {"the stored key again", shared, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    FakeObject moved("moved"), stays("stays"), settled("settled");
    {
      QELPDMTOSManager tos;
      // settled already heads the new key's chain, stays heads the old one.
      ASSERT_EQ(tos.Append(Uuid(3), c.newHisto_, settled.Unknown(), "ArvexReference"), S_OK);
      ASSERT_EQ(tos.Append(Uuid(1), shared, moved.Unknown(), "ArvexReference"), S_OK);
      // New records enter a chain at its head, so stays now precedes moved. In the last two cases
      // settled is in that chain too, giving stays, moved, settled before the update.
      ASSERT_EQ(tos.Append(Uuid(2), shared, stays.Unknown(), "ArvexReference"), S_OK);
      // The pointer is taken before the update so that the later comparison can show the record
      // was relinked in place and not replaced by a new one.
      Record* record = Inspector::RetrieveRecordByUuid(tos, Uuid(1));
      const int newChain = Inspector::FullHashFunction(tos, c.newHisto_);

      EXPECT_EQ(tos.UpdateHisto(Uuid(1), c.newHisto_), S_OK);
      _SEQUENCE_octet histo;
      EXPECT_EQ(tos.GetHistoUuid(Composite(Uuid(1)), histo), S_OK);
      EXPECT_EQ(Hex(histo), Hex(c.newHisto_));
      EXPECT_EQ(Inspector::RetrieveRecordByUuid(tos, Uuid(1)), record) << "same record";
      EXPECT_EQ(record->GetObject(), moved.Unknown());
      if (c.moves_) {
        EXPECT_EQ(Inspector::FirstInHistoUuidCell(tos, newChain), record);
        EXPECT_EQ(record->GetPrevInHistoUuidCell(), nullptr);
      } else {
        // Nothing moved, so the record registered after it is still its direct predecessor.
        EXPECT_EQ(record->GetPrevInHistoUuidCell(), Inspector::RetrieveRecordByUuid(tos, Uuid(2)));
      }

      // The history walk of the new key meets it first.
      void* cursor = nullptr;
      QELBaseUnknown* first = nullptr;
      EXPECT_EQ(tos.LocateFirstForHisto(c.newHisto_, cursor, first), S_OK);
      EXPECT_EQ(first, c.moves_ ? moved.Unknown() : stays.Unknown());
      if (first) first->Release();
      // The walk is left after its first step, and the count of 2 shows that it leaves no extra
      // reference on moved.
      EXPECT_EQ(moved.RefCount(), 2);
      EXPECT_EQ(TableFindings(tos), std::vector<std::string>());
      EXPECT_EQ(traces_.Text(kCustomerTrace), "");
    }
  }
}

}  // namespace
