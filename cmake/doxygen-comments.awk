# doxygen-comments.awk HEADER: Doxygen's input filter for the public headers.
# The headers keep their plain // comments; this tells Doxygen which of them
# document something:
#   - the paragraph a header opens with (the comment lines before its first
#     other line) documents the file;
#   - a comment block directly followed by a declaration documents it;
#   - a comment after code on the same line documents that line's member,
#     unless it is a linter's NOLINT or follows a closing brace (the
#     "}  // namespace x" of a namespace);
#   - the class or struct named as the header (QELTrace in QELTrace.h) takes
#     the opening paragraph as its own description too, unless a comment
#     block of its own stands right above it: the class page then gives the
#     overview (keys, ownership, thread rules, invariants), not only the file
#     page;
#   - the class or struct named as the header (QELTrace in QELTrace.h) takes
#     the opening paragraph as its description too, unless it has a block
#     of its own: its class page then gives the overview (keys, ownership,
#     thread rules, invariants), not only the file page;
#   - a block right above a macro's #define, or a comment after it on the
#     same line, documents the macro;
#   - a block followed by a blank line or any other preprocessor line, and
#     the "// ---- Group ----" rulers, stay plain comments.
# Line count and order are kept, so Doxygen's line numbers are the header's.

function flush(as_doc,    i, line) {
  for (i = 1; i <= n; i++) {
    line = block[i]
    if (as_doc) sub(/\/\//, "///", line)
    print line
  }
  n = 0
}

BEGIN { n = 0; opening = 1 }
FNR == 1 {
  header = FILENAME
  sub(/^.*\//, "", header)
  own = header
  sub(/\.h$/, "", own)
}

# The opening paragraph, held back until its end, whose last line takes the
# \file command (a line of its own would shift the line numbers).
opening && /^[ \t]*\/\// { block[++n] = $0; next }
opening {
  opening = 0
  if (n) block[n] = block[n] " \\file"
  flush(1)
}

/^[ \t]*\/\/ ----/ { flush(0); print; next }
/^[ \t]*\/\// { block[++n] = $0; next }
/^[ \t]*#[ \t]*define[ \t]/ {
  flush(1)
  line = $0
  sub(/[ \t]+\/\/ /, "  ///< ", line)
  print line
  next
}
/^[ \t]*$/ || /^[ \t]*#/ { flush(0); print; next }
{
  line = $0
  # The header's own class, defined here (not declared), with no block above.
  if (!n && line ~ /^(class|struct) / && line !~ /;[ \t]*$/) {
    name = line
    sub(/^(class|struct) +([A-Z_]+_API +)?/, "", name)
    sub(/[ \t:{].*$/, "", name)
    if (name == own) line = "/** \\copydoc " header " */ " line
  }
  flush(1)
  # A trailing comment: code, white space, then // (a linter's NOLINT and a
  # closing brace's excepted).
  if (line ~ /[^ \t\/][ \t]+\/\/ / && line !~ /\/\/ NOLINT/ && line !~ /^[ \t]*}/)
    sub(/[ \t]+\/\/ /, "  ///< ", line)
  print line
}
END { flush(0) }
