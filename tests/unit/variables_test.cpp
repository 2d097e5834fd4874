/*
 * Runs single lines of the language in a new interpreter and compares what they print, or the
 * first line of the abort report, with what is expected. Later tests look into the shared variable
 * tables, whose entries are numbered from 1 and kept in order of name. The last test works on the
 * tables directly and keeps a sorted list beside them to compare with. Making or removing a
 * variable can therefore change the numbers of others, so a number holds only until the next such
 * change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "interp_harness.h"
#include "variables/variables.h"

namespace {
// In the first test out is the complete output of the line; in Errors it is just the first line of
// the report.
struct Case {
  const char* line;
  const char* out;
};

TEST(Variables, ReferencesAndAssignment) {
  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. An assignment takes one
  // item: 3+4 stores 3, while (3+4) stores 7. Names sort by character code, which puts _C before
  // _a and makes it entry 1.
  const Case cases[] = {
      {"SHOW _n", " 0 \n"},
      {"$s := \"abc\" SHOW $s", "abc\n"},
      {"_x := 2.5 SHOW _x", " 2 \n"},
      {"_x := 3.5 SHOW _x", " 4 \n"},
      {"__l := 100000 SHOW __l", " 100000 \n"},
      {".f := .1 SHOW .f", " .1000000014901161 \n"},
      {"..d := .1 SHOW ..d", " .1 \n"},
      {"_a := _b := 7 SHOW _a+_b", " 7 \n"},
      {"_b := 4 _a := _b SHOW _a", " 4 \n"},
      {"_x := 3+4 SHOW _x", " 3 \n"},
      {"_x := (3+4) SHOW _x", " 7 \n"},
      {"_x := 3%+4 SHOW _x", " 7 \n"},
      {"$(\"abc\") := \"q\" SHOW $abc", "q\n"},
      {"_(\"_q\") := 5 SHOW _q", " 5 \n"},
      {"__(\"_a\") := 9 SHOW __a SHOW$ VARID __#2", " 0 \n_a\n"},
      {"_b _a _C SHOW$ VARID _#1", "_C\n"},
      {"_b _a _C SHOW# VARID _#3", " 3 \n"},
      {"@#(0, 1) := 3 SHOW @#(0, 1)", " 3 \n"},
      {"+5 SHOW @#", " 5 \n"},
      {"$q := \"x\" _n := $q SHOW _n", " 0 \n"},
      {"_n SHOW LASTVAR \"_\"", " 1 \n"},
      {"SHOW VARS 4", " 128 \n"},
      {"_a _b FORGET _a SHOW$ VARID _#1", "_b\n"},
  };
  for (const auto& c : cases) {
    // A new interpreter for each case, since entry numbers such as _#1 depend on which variables
    // exist.
    Interp in;
    EXPECT_EQ(in.Run(c.line), c.out) << c.line;
  }
}

TEST(Variables, LongNamesShareTheirFirst32Characters) {
  Interp in;
  // This name has 40 characters. The one shown below agrees with it in the first 32, the
  // underscore and 31 letters, and differs after that, so both mean the same variable.
  const std::string a = "_" + std::string(39, 'a');
  in.Run(a + " := 5");
  EXPECT_EQ(in.Run("SHOW _" + std::string(31, 'a') + "bbbbbbbb"), " 5 \n");
}

TEST(Variables, Errors) {
  const Case cases[] = {
      {"_a _#0", "Non-existent variable"},
      {"_a _#2", "Non-existent variable"},
      {"LASTVAR \"%\"", "Bad variable type"},
      {"@#(0, 17)", "Plane or Level exceeds bounds"},
      {"_x := 40000", "Overflow"},
  };
  for (const auto& c : cases) {
    Interp in;
    std::string out = in.Run(c.line);
    EXPECT_EQ(FirstLine(out), c.out) << c.line;
    EXPECT_EQ(in.last, TransferKind::Abort) << c.line;
  }
}

TEST(Variables, FullTableReportsTheName) {
  Interp in;
  std::string line;
  // Naming a variable is enough to create it, so 128 names fill the table of doubles and the next
  // new name has no room.
  for (int i = 0; i < 128; i++) line += "..v" + std::to_string(i) + " ";
  in.Run(line);
  EXPECT_EQ(vars.tables[kDoubleVar].count, 128);
  std::string out = in.Run("..extra");
  EXPECT_EQ(FirstLine(out), "..extra: insufficient allocation");
}

TEST(Variables, AbandonedPendingTargetIsKept) {
  Interp in;
  // The target list survives the end of the line and takes the next value.
  in.Run("_x :=");
  in.Run("9");
  EXPECT_EQ(in.Run("SHOW _x"), " 9 \n");
}
}  // namespace

// Makes and removes entries at random places of small tables (so that the
// entries often run out of room on one side) and checks every entry against
// a plain sorted list after each step: the names in order, the values moved
// with them, the free entries blank.
TEST(Variables, TablesStaySortedThroughMakingAndRemoving) {
  Interp in;
  for (VarType type : {kDoubleVar, kStringVar}) {
    // Capacity 1 goes straight from empty to full and back, while 40 leaves room for long moves of
    // entries.
    for (int capacity : {1, 2, 7, 40}) {
      CreateVarTable(type, capacity);
      std::vector<std::pair<std::string, std::string>> model;
      // A fixed seed repeats the same steps on each run, so a step number in a failure can be
      // reached again.
      uint32_t seed = 12345u + static_cast<uint32_t>(capacity);
      // The comma first advances the seed, wrapping at 32 bits, and then returns its bits 16 to
      // 30, a number from 0 to 32767.
      auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
      for (int step = 0; step < 3000; step++) {
        // An empty table must make and a full one must remove. In between, about two steps in
        // three make an entry, so the table tends to fill up.
        const bool make = model.empty() || (static_cast<int>(model.size()) < capacity && next() % 3 != 0);
        if (make) {
          std::string name = std::string(VarSigil(type)) + static_cast<char>('A' + next() % 26) +
                             static_cast<char>('A' + next() % 26);
          // An existing name would not create an entry, and the list would then get it twice.
          if (FindVariable(type, name)) continue;
          const int index = LookupOrCreate(type, name);
          const std::string value = std::to_string(step);
          if (type == kStringVar) StoreString(index, value);
          else StoreNumber(type, index, step);
          // Pairing the name with an empty string finds the place before any entry of that name or
          // a later one. The list counts from 0 and the table from 1, hence the + 1 in the check.
          auto at = std::lower_bound(model.begin(), model.end(), std::make_pair(name, std::string()));
          ASSERT_EQ(index, at - model.begin() + 1) << name;
          model.insert(at, {name, value});
        } else {
          const size_t k = next() % model.size();
          RemoveVariable(type, static_cast<int>(k) + 1);
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
        }
        const VarTable& t = vars.tables[type];
        ASSERT_EQ(t.count, static_cast<int>(model.size()));
        // Goes up to the capacity and not just the count, so that entries freed by a removal are
        // checked for leftovers too.
        for (int i = 1; i <= capacity; i++) {
          if (i > t.count) {
            ASSERT_EQ(VariableName(type, i), "") << "step " << step << " entry " << i;
            ASSERT_TRUE(t.strings[static_cast<size_t>(i)].empty());
            continue;
          }
          const auto& [name, value] = model[static_cast<size_t>(i) - 1];
          ASSERT_EQ(VariableName(type, i), name) << "step " << step;
          ASSERT_EQ(FindVariable(type, name), i);
          // The list keeps values as text. They are small whole numbers, so turning them back into
          // doubles is exact and equality can be asked for.
          if (type == kStringVar) ASSERT_EQ(t.strings[static_cast<size_t>(i)].view(), value);
          else ASSERT_EQ(t.numbers[static_cast<size_t>(i)], std::stod(value));
        }
      }
    }
  }
}
