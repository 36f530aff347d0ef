# doxygen-comments.awk HEADER: Doxygen's input filter for the public headers.
# The headers keep their plain // comments; this tells Doxygen which of them
# document something:
#   - the paragraph a header opens with (the comment lines before its first
#     other line) documents the file;
#   - a comment block directly followed by a declaration documents it;
#   - a comment after code on the same line documents that line's member,
#     unless it is a linter's NOLINT;
#   - a block followed by a blank line or a preprocessor line, and the
#     "// ---- Group ----" rulers, stay plain comments.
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
/^[ \t]*$/ || /^[ \t]*#/ { flush(0); print; next }
{
  flush(1)
  line = $0
  # A trailing comment: code, white space, then // (a linter's NOLINT excepted).
  if (line ~ /[^ \t\/][ \t]+\/\/ / && line !~ /\/\/ NOLINT/) sub(/[ \t]+\/\/ /, "  ///< ", line)
  print line
}
END { flush(0) }
