// The water heater's input file as -i writes it: every number of its double matrices
// (experiment, method and the 8545 x 6 initial values) is the text Python's own
// formatting gives for the value the binary file of -ib holds: "%.15E" for a value
// written in the exponent form, the integer otherwise.
#include <string>

#include "support/water_heater_directory.h"

namespace {

class WaterHeaterInputFile : public WaterHeaterDirectory {};

TEST_F(WaterHeaterInputFile, NumbersAreTheTextsOfTheBinaryFilesValues) {
  const ProgramResult binary = run(program() + " -ib trin.mat");
  ASSERT_EQ(binary.exitCode, 0) << binary.out;
  const std::string report = python(
      "import re, scipy.io\n"
      "m = scipy.io.loadmat('trin.mat')\n"
      "lines = open('trin.txt').read().split('\\n')\n"
      "checked, exponents, wrong = 0, 0, []\n"
      "k = 0\n"
      "while k < len(lines):\n"
      "    h = re.match(r'^double (\\w+)\\((\\d+),(\\d+)\\)$', lines[k])\n"
      "    k += 1\n"
      "    if not h:\n"
      "        continue\n"
      "    values = m[h.group(1)].reshape(int(h.group(2)), int(h.group(3)))\n"
      "    for row in values:\n"
      "        tokens = []\n"
      "        while len(tokens) < len(row):\n"
      "            tokens += lines[k].split('#')[0].split()\n"
      "            k += 1\n"
      "        for t, v in zip(tokens, row):\n"
      "            checked += 1\n"
      "            if 'E' in t:\n"
      "                exponents += 1\n"
      "                ok = t == '%.15E' % v\n"
      "            else:\n"
      "                ok = float(int(t)) == v\n"
      "            if not ok and len(wrong) < 5:\n"
      "                wrong.append((t, repr(v)))\n"
      "print(checked > 50000, exponents > 2000, wrong)\n");
  EXPECT_EQ(report, "True True []\n");
}

}  // namespace
