"""Tests of the mutation operators: where they apply and where they must not.

  python3 -m unittest discover -s tools/mutation -p 'test_*.py'
"""

import unittest

import mutants


def generate(source, executed=lambda line: True):
    return mutants.generate("src/x.cpp", source, executed)


def changes(source, operator=None):
    """(operator, original, replacement) of every mutant of source."""
    return [(m.operator, m.original, m.replacement) for m in generate(source)
            if operator is None or m.operator == operator]


def in_function(body):
    return "int F(int a, int b, int* p) {\n" + body + "\n}\n"


class WhatIsNeverMutated(unittest.TestCase):
    def test_comments_strings_and_preprocessor_lines(self):
        source = in_function(
            '  // a < b && c\n'
            '  /* a == b\n     || c */\n'
            '  Log("a < b && S_OK", \'<\', R"(x == 1)");\n'
            '#if A < 2 && B\n'
            '#define M(x) ((x) + 1 < 2)\n'
            '#endif\n')
        ops = {m.operator for m in generate(source)}
        self.assertEqual(ops, {"SDL"})  # the Log call itself, no operator inside its text

    def test_unexecuted_lines(self):
        source = in_function(
            "  if (a < b) return 1;\n"  # line 2: not executed
            "  if (a == b ||\n"  # line 3: executed
            "      a < 0) return 2;\n"  # line 4: no count, goes with line 3
            "#if CHECKED\n"
            "  if (a > b) return 3;\n"  # line 6: no count, the build leaves it out
            "#endif")
        counts = {2: 0, 3: 5}
        lines = {m.line for m in generate(source, executed=lambda n: counts[n] > 0
                                          if n in counts else None)}
        self.assertEqual(lines, {3, 4})

    def test_template_brackets_and_references_unlike_operators(self):
        source = in_function(
            "  std::vector<std::pair<int, int>> v;\n"
            "  auto c = static_cast<unsigned>(a);\n"
            "  T&& r = Get();\n"
            "  return a->b < c ? 1 : 0;")
        relational = [(op, o) for op, o, _ in changes(source) if op in ("ROR", "BND", "LCR")]
        self.assertEqual(relational, [("BND", "<"), ("ROR", "<")])

    def test_trivially_equivalent_spots(self):
        source = in_function(
            "  static_assert(sizeof(int) == 4, \"int\");\n"
            "  (void)Call(a);\n"
            "  b = a + 0;\n"
            "  if (a == a) return 1;")
        got = changes(source)
        self.assertNotIn(("AOR", "+", "-"), got)
        self.assertFalse([c for c in got if c[0] in ("EQR", "CRP") and c[1] in ("==", "4")])
        self.assertNotIn("(void)Call(a);", [c[1] for c in got])


class Operators(unittest.TestCase):
    def test_each_operator_at_its_spot(self):
        cases = [
            # (statement, operator, original, replacement)
            ("if (a < b) return 1;", "ROR", "<", ">"),
            ("if (a < b) return 1;", "BND", "<", "<="),
            ("if (a >= b) return 1;", "BND", ">=", ">"),
            ("if (a != b) return 1;", "EQR", "!=", "=="),
            ("if (a && b) return 1;", "LCR", "&&", "||"),
            ("return a + b;", "AOR", "+", "-"),
            ("++a;", "AOR", "++", "--"),
            ("a -= b;", "AOR", "-=", "+="),
            ("if (a && b) return 1;", "NEG", "a && b", "!(a && b)"),
            ("if (!p) return 1;", "NEG", "!p", "p"),
            ("while (*p) ++p;", "NEG", "*p", "!(*p)"),
            ("for (int i = 0; i < a; ++i) b += i;", "NEG", "i < a", "!(i < a)"),
            ("return S_OK;", "SCR", "S_OK", "S_FALSE"),
            ("return E_OUTOFMEMORY;", "SCR", "E_OUTOFMEMORY", "E_FAIL"),
            ("return 0x1F;", "CRP", "0x1F", "0x20"),
            ("return 16u;", "CRP", "16u", "15u"),
        ]
        for statement, op, original, replacement in cases:
            with self.subTest(statement=statement, operator=op):
                self.assertIn((op, original, replacement), changes(in_function("  " + statement)))

    def test_constant_changes_that_a_boundary_shift_already_makes_are_left_out(self):
        got = changes(in_function("  if (a < 1) return 2;"))
        self.assertIn(("CRP", "1", "0"), got)  # a < 0
        self.assertNotIn(("CRP", "1", "2"), got)  # a < 2 is a <= 1, the BND mutant

    def test_conditions_that_declare_are_not_negated(self):
        self.assertEqual(changes(in_function("  if (int* q = p) return *q;"), "NEG"), [])


class StatementRemoval(unittest.TestCase):
    def test_which_statements_are_removed(self):
        cases = [
            ("Call(a);", True),
            ("p->AddRef();", True),
            ("Chain::Unlink(*this, *p, a);", True),
            ("a = b;", True),
            ("p->next_.prev_ = nullptr;", True),
            ("*p = 1;", True),
            ("++a;", True),
            ("delete p;", True),
            ("int x = a;", False),
            ("T* q = Get();", False),
            ("Record*& head = Head(a);", False),
            ("const T& r = Get();", False),
            ("std::uint64_t word;", False),
            ("Holder alive(p);", False),
            ("std::vector<int> v(3);", False),
            ("return Call(a);", False),
            ("throw;", False),
            ("a;", False),
        ]
        for statement, removed in cases:
            with self.subTest(statement=statement):
                got = [o for op, o, _ in changes(in_function("  " + statement), "SDL")]
                self.assertEqual(got, [statement] if removed else [])

    def test_the_body_of_an_unbraced_if_becomes_empty_and_the_lines_stay(self):
        source = in_function("  if (a) Call(a,\n       b);\n  Other();")
        m = [m for m in generate(source) if m.operator == "SDL" and m.original.startswith("Call")][0]
        self.assertIn("if (a) ;\n\n  Other();", m.content)
        self.assertEqual(m.content.count("\n"), source.count("\n"))

    def test_no_statement_inside_a_for_header_or_outside_functions(self):
        source = "int g = Init();\nvoid F(int* p) {\n  for (Start(p); Going(p); Step(p)) {\n  }\n}\n"
        self.assertEqual(changes(source, "SDL"), [])


class Ids(unittest.TestCase):
    def test_ids_survive_edits_elsewhere_and_differ_between_mutants(self):
        body = "  if (a < b) return 1;\n  Call(a);"
        first = {(m.operator, m.replacement, m.original): m.id for m in generate(in_function(body))}
        moved = {(m.operator, m.replacement, m.original): m.id
                 for m in generate("// a new first line\n\n" + in_function(body))}
        self.assertEqual(first, moved)
        self.assertEqual(len(set(first.values())), len(first))

    def test_identical_lines_get_distinct_ids(self):
        ids = [m.id for m in generate(in_function("  Call(a);\n  Call(a);"))]
        self.assertEqual(len(ids), 2)
        self.assertNotEqual(ids[0], ids[1])


if __name__ == "__main__":
    unittest.main()
