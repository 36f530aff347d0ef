// Custom markdownlint rule: every fenced code block is closed where its
// writer meant it to close. A fence left open swallows the prose and headings
// after it into code, and the parse stays valid, so no stock rule sees it:
// the signs are a block that the end of the page (or of its list item or
// quote) closes, and a block holding a line that would open a fence of its
// own kind, which only a missing closing fence above puts inside code.
"use strict";

function* fencedBlocks(tokens) {
  for (const token of tokens) {
    if (token.type === "codeFenced") yield token;
    yield* fencedBlocks(token.children);
  }
}

module.exports = {
  names: ["QEL001", "fences-closed"],
  description: "Fenced code blocks are closed",
  tags: ["code"],
  parser: "micromark",
  function: (params, onError) => {
    for (const block of fencedBlocks(params.parsers.micromark.tokens)) {
      const fences = block.children.filter((child) => child.type === "codeFencedFence");
      const opening = fences[0].children.find((c) => c.type === "codeFencedFenceSequence").text;
      if (fences.length < 2) {
        onError({
          lineNumber: block.startLine,
          detail: "no closing fence: the block runs to the end of the page, list item or quote",
          context: fences[0].text,
        });
      }
      const char = opening[0] === "`" ? "`" : "~";
      const opener = new RegExp(`^\\s*${char}{${opening.length},}\\s*[^\\s${char}]`);
      for (const line of block.children.filter((child) => child.type === "codeFlowValue")) {
        if (opener.test(line.text)) {
          onError({
            lineNumber: line.startLine,
            detail: `an opening fence inside the block of line ${block.startLine}: ` +
              "the fence before it was left open",
            context: line.text,
          });
        }
      }
    }
  },
};
