/*
 * Compares two states of a replay object and writes, as option texts, what takes the first to the
 * second. Between runs three passes, for kinds, answers and lists, that append to one output list;
 * equal states give an empty one, and dead_ is not compared. A setting that mentions another
 * object also carries its id. A negative id stands for no object: it gets a word in the text but
 * is not carried.
 */
#include "capture/ObjectSettings.h"

#include <algorithm>
#include <utility>

#include "capture/ReplayObjects.h"
#include "capture/ScriptLines.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

namespace word = qelpdmtos::script::word;

namespace {

// A negative id gives an empty list, since there is no object that would have to be declared
// before the line.
std::vector<int> NameList(int iId) { return iId >= 0 ? std::vector<int>{iId} : std::vector<int>{}; }

}  // namespace

// Joins the names with the separator and adds the real ids to ioNames. An id of -1, used by
// matches for the null object, appears in the text but not in ioNames.
std::string ObjectSettings::ListText(const std::vector<int>& iIds,
                                     std::vector<int>& ioNames) const {
  std::string text;
  for (int id : iIds) {
    if (!text.empty()) text += word::kListSeparator;
    text += names_.NameOf(id);
    if (id >= 0) ioNames.push_back(id);
  }
  return text;
}

std::vector<ObjectSetting> ObjectSettings::Between(const ReplayState& iFrom,
                                                   const ReplayState& iTo) {
  std::vector<ObjectSetting> out;
  KindSettings(iFrom, iTo, out);
  AnswerSettings(iFrom, iTo, out);
  ListSettings(iFrom, iTo, out);
  return out;
}

// The kinds taken back, the kinds added, and the product interface lent.
void ObjectSettings::KindSettings(const ReplayState& iFrom, const ReplayState& iTo,
                                  std::vector<ObjectSetting>& ioOut) {
  auto add = [&ioOut](const std::string& iText) { ioOut.push_back(ObjectSetting{iText, {}}); };
  // The object can answer as a product by itself or through a lender, and one unset covers both.
  // Losing either one triggers it, even when the other stays.
  const bool unsetProduct =
      (iFrom.product_ && !iTo.product_) || (iFrom.productLender_ >= 0 && iTo.productLender_ < 0);
  if (unsetProduct) add(Option(word::kUnset, word::kProduct));
  if (iFrom.publication_ && !iTo.publication_) add(Option(word::kUnset, word::kPublication));
  if (iFrom.spec_ && !iTo.spec_) add(Option(word::kUnset, word::kSpec));
  if (iFrom.container_ && !iTo.container_) add(Option(word::kUnset, word::kContainer));
  if (iFrom.pDMData_ && !iTo.pDMData_) add(Option(word::kUnset, word::kId));
  if (iFrom.tOS_ && !iTo.tOS_) add(Option(word::kUnset, word::kTOS));
  // The unset also took away a product kind that should stay, so it has to be added again. Going
  // from product_ with lender 3 to product_ with lender -1 gives the unset and then the plain
  // product word.
  const bool wasProduct = iFrom.product_ && !unsetProduct;
  if (iTo.product_ && !wasProduct) add(word::kProduct);
  if (iTo.publication_ && !iFrom.publication_) add(word::kPublication);
  if (iTo.spec_ && !iFrom.spec_) add(word::kSpec);
  if (iTo.container_ && !iFrom.container_) add(word::kContainer);
  // An unchanged lender is written again after an unset, because the unset removed it too.
  if (iTo.productLender_ >= 0 && (iTo.productLender_ != iFrom.productLender_ || unsetProduct))
    ioOut.push_back(ObjectSetting{Option(word::kProduct, names_.NameOf(iTo.productLender_)),
                                  {iTo.productLender_}});
}

// The answers the object gives that differ.
void ObjectSettings::AnswerSettings(const ReplayState& iFrom, const ReplayState& iTo,
                                    std::vector<ObjectSetting>& ioOut) {
  auto add = [&ioOut](const std::string& iText, std::vector<int> iNames = {}) {
    ioOut.push_back(ObjectSetting{iText, std::move(iNames)});
  };
  // The id option also adds the data kind, which is why KindSettings adds no word for it. It is
  // therefore written when the kind is new, even if the identifier equals the old one. The TOS
  // answer below works the same way.
  if (iTo.pDMData_ && (!iFrom.pDMData_ || iFrom.identifier_ != iTo.identifier_))
    add(Option(word::kId, keys_.Word(iTo.identifier_)));
  if (iTo.tOS_ && (!iFrom.tOS_ || iFrom.tOSAnswer_ != iTo.tOSAnswer_))
    add(Option(word::kTOS, Number(iTo.tOSAnswer_)));
  if (iTo.named_ && (!iFrom.named_ || iFrom.pSName_ != iTo.pSName_))
    add(Option(word::kPSName, Quoted(iTo.pSName_)));
  if (iTo.queryState_ != iFrom.queryState_)
    add(Option(word::kQueryState, StatusText(iTo.queryState_)));
  // A parent that went away is written too, with the word NameOf gives for -1; the alternate and
  // the look-up follow the same rule.
  if (iTo.parent_ != iFrom.parent_)
    add(Option(word::kParent, names_.NameOf(iTo.parent_)), NameList(iTo.parent_));
  if (iTo.alternate_ != iFrom.alternate_)
    add(Option(word::kAlternate, names_.NameOf(iTo.alternate_)), NameList(iTo.alternate_));
  if (iTo.lookUp_ != iFrom.lookUp_)
    add(Option(word::kLookUp, names_.NameOf(iTo.lookUp_)), NameList(iTo.lookUp_));
}

// The lists: matches= and members= add to what the object has, so a list
// that loses an element is emptied first.
void ObjectSettings::ListSettings(const ReplayState& iFrom, const ReplayState& iTo,
                                  std::vector<ObjectSetting>& ioOut) {
  auto addList = [this, &ioOut](const char* iOption, const std::vector<int>& iAdded) {
    if (iAdded.empty()) return;
    std::vector<int> names;
    const std::string list = ListText(iAdded, names);
    ioOut.push_back(ObjectSetting{Option(iOption, list), names});
  };
  if (iTo.matches_ != iFrom.matches_ || iTo.matchesNull_ != iFrom.matchesNull_) {
    // True while nothing is lost, the null match included. From {2,5} to {2,5,7} just 7 is added;
    // from {2,5} to {5,7} the 2 is lost, so the list is unset and 5 and 7 are both written.
    bool grows = !iFrom.matchesNull_ || iTo.matchesNull_;
    for (int m : iFrom.matches_) grows = grows && iTo.matches_.count(m);
    std::vector<int> added;
    if (!grows) ioOut.push_back(ObjectSetting{Option(word::kUnset, word::kMatches), {}});
    for (int m : iTo.matches_)
      if (!grows || !iFrom.matches_.count(m)) added.push_back(m);
    if (iTo.matchesNull_ && (!grows || !iFrom.matchesNull_)) added.push_back(-1);
    // When the new state matches nothing, this adds no setting and the unset stands alone.
    addList(word::kMatches, added);
  }
  if (iTo.members_ != iFrom.members_) {
    // Members are ordered, so the old list must be a prefix of the new one. From {1,2} to {1,2,3}
    // adds 3, while {2,1} needs an unset and both members again. The size test comes first because
    // std::equal would otherwise read past the end of a shorter new list.
    const bool grows =
        iFrom.members_.size() <= iTo.members_.size() &&
        std::equal(iFrom.members_.begin(), iFrom.members_.end(), iTo.members_.begin());
    if (!grows) ioOut.push_back(ObjectSetting{Option(word::kUnset, word::kMembers), {}});
    addList(word::kMembers,
            std::vector<int>(iTo.members_.begin() + (grows ? iFrom.members_.size() : 0),
                             iTo.members_.end()));
  }
}

}  // namespace capture
}  // namespace qelpdmtos
