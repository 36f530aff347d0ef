/*
 * Collects trace text and log messages while a call runs and prints them beneath that call's line.
 * Write and OnAbend queue lines through Pending, Outcome reads the queue without emptying it, and
 * Call prints and clears it, so Outcome has to come before Call for the same call.
 */
#include "Transcript.h"

#include "Words.h"

Transcript::Transcript(std::ostream& ioOut)
    : out_(ioOut),
      previousSink_(QELTrace::SetSink(this)),
      previousListener_(QELSysLog::SetListener(this)) {
  QELSysLog::SetMuted(true);
}

Transcript::~Transcript() {
  QELSysLog::SetMuted(false);
  QELSysLog::SetListener(previousListener_);
  QELTrace::SetSink(previousSink_);
}

void Transcript::Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) {
  if (quiet_) return;
  const std::string name = iTrace.GetName();
  // Text may arrive in pieces: "ab" and then "c\n" on one trace queue the single line "abc", even
  // if another trace writes in between.
  std::string& open = openLines_[name];
  for (std::size_t i = 0; i < iLength; ++i) {
    if (iText[i] != '\n') {
      open += iText[i];
      continue;
    }
    Pending("trace " + name, open);
    table_.back() = true;
    open.clear();
  }
}

void Transcript::OnAbend(const char* iMessage) {
  if (quiet_) return;
  Pending("syslog", iMessage);
  table_.back() = true;
}

void Transcript::Detail(const std::string& iMarker, const std::string& iText) {
  Pending(iMarker, iText);
}

void Transcript::Pending(const std::string& iMarker, const std::string& iText) {
  pending_.push_back("    [" + iMarker + "] " + iText);
  table_.push_back(false);
}

void Transcript::CloseOpenLines() {
  for (auto& open : openLines_) {
    if (open.second.empty()) continue;
    Pending("trace " + open.first, open.second);
    table_.back() = true;
    open.second.clear();
  }
}

std::vector<std::string> Transcript::Outcome() {
  CloseOpenLines();
  std::vector<std::string> lines;
  // table_ runs parallel to pending_, so Detail lines, left false, are skipped; substr(4) drops
  // the four-space indent that Pending adds.
  for (std::size_t i = 0; i < pending_.size(); ++i)
    if (table_[i]) lines.push_back(Printable(pending_[i].substr(4)));
  return lines;
}

void Transcript::Call(const std::string& iCall, const std::string& iResult) {
  CloseOpenLines();
  out_ << iCall << " -> " << iResult << '\n';
  for (const std::string& line : pending_) out_ << line << '\n';
  pending_.clear();
  table_.clear();
  out_.flush();
}
