/*
 * Formatted text gathers in one buffer; each newline found there sends the text before it to the
 * sink and moves the remainder to the front. Between calls the buffer holds used_ characters and a
 * terminator, so used_ stays below room_. Text without a newline waits for a later piece or for
 * Finish.
 */
#include "diagnostics/LineWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace qelpdmtos {

LineWriter::LineWriter(QELPDMTOSLineSink iSink, void* iContext) noexcept
    : sink_(iSink), context_(iContext), text_(inline_), used_(0), room_(kInlineRoom) {
  inline_[0] = '\0';
}

LineWriter::~LineWriter() {
  if (text_ != inline_) delete[] text_;
}

bool LineWriter::Reserve(std::size_t iSize) noexcept {
  if (iSize <= room_) return true;
  // At least doubles: from 256, a need of 300 gets 512, a need of 700 gets 700.
  const std::size_t room = iSize > 2 * room_ ? iSize : 2 * room_;
  char* text = new (std::nothrow) char[room];
  if (!text) return false;
  std::memcpy(text, text_, used_ + 1);
  if (text_ != inline_) delete[] text_;
  text_ = text;
  room_ = room;
  return true;
}

void LineWriter::Deliver(std::size_t iEnd) {
  const char ended = text_[iEnd];
  text_[iEnd] = '\0';
  sink_(context_, text_);
  text_[iEnd] = ended;
  // Past the newline that ended the line, if one did.
  const std::size_t next = iEnd < used_ ? iEnd + 1 : used_;
  // The extra byte carries the terminator: "ab\ncd" ended at 2 moves three bytes and leaves used_
  // at 2.
  std::memmove(text_, text_ + next, used_ - next + 1);
  used_ -= next;
}

void LineWriter::Print(const char* iFormat, ...) {
  va_list args;
  va_start(args, iFormat);
  PrintList(iFormat, args);
  va_end(args);
}

void LineWriter::PrintList(const char* iFormat, va_list iArgs) {
  // The first vsnprintf uses up iArgs, so the second pass after growing needs its own copy.
  va_list again;
  va_copy(again, iArgs);
  const int n = std::vsnprintf(text_ + used_, room_ - used_, iFormat, iArgs);
  if (n < 0) {
    va_end(again);
    text_[used_] = '\0';
    return;
  }
  const std::size_t start = used_;
  const std::size_t length = static_cast<std::size_t>(n);
  bool cut = false;
  if (length < room_ - used_) {
    used_ += length;
  } else if (Reserve(used_ + length + 1)) {
    std::vsnprintf(text_ + used_, room_ - used_, iFormat, again);
    used_ += length;
  } else {
    used_ = room_ - 1;  // what vsnprintf kept of the piece
    cut = true;
  }
  va_end(again);
  // Text before start holds no newline, so the search skips it; after a delivery the remainder
  // begins at 0.
  for (std::size_t at = start; at < used_;) {
    const void* newline = std::memchr(text_ + at, '\n', used_ - at);
    if (!newline) break;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - text_);
    Deliver(end);
    at = 0;
  }
  const std::size_t formatLength = std::strlen(iFormat);
  if (cut && formatLength && iFormat[formatLength - 1] == '\n') Deliver(used_);
}

void LineWriter::Finish() {
  if (used_) Deliver(used_);
}

}  // namespace qelpdmtos
