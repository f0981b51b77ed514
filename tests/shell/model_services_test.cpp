// Model-side services: value printers, homotopy operator, time events and sample
// operators, the memory pair, animation codes, and the timer a host can replace.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/model_interface.h"
#include "shell/model_services.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

namespace {

class ModelServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    captureMessages();
    PendingErrorCode = 0;
    duser[duserNextTimeEvent] = 1e37;
    duser[duserLargestTime] = 0.0;
    setModelWorkArrays(duser, control);
    resetSampleOperators();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    setModelWorkArrays(nullptr, nullptr);
  }
  double duser[duserElements] = {};
  int control[modelControlWords] = {};
};

}  // namespace

TEST_F(ModelServicesTest, NameValueCutsTheNameTo160Characters) {
  const std::string name(300, 'q');
  printNameValue(name.c_str(), 1.0 / 3.0);
  EXPECT_EQ(capturedMessages(), std::string(160, 'q') + " 0.3333333333333333\n");
}

TEST_F(ModelServicesTest, IntegerAndMatrixElementLines) {
  printNameInteger("count", -42);
  printMatrixElement("A", 2, 3, 0.5);
  EXPECT_EQ(capturedMessages(), "count -42\n  A[2, 3] = 0.5\n");
}

TEST_F(ModelServicesTest, MatrixElementWithALongNameStaysInsideItsLine) {
  // 160 name characters and the widest indices and value fill the 204-character line;
  // the line is cut, not overrun.
  const std::string name(300, 'm');
  printMatrixElement(name.c_str(), -2147483647, -2147483647, -1.2345678e-300);
  ASSERT_FALSE(capturedMessages().empty());
  EXPECT_LE(capturedMessages().size(), 204u);
  EXPECT_EQ(capturedMessages().rfind("  " + std::string(160, 'm') + "[-2147483647, -2147483647] = ", 0), 0u);
}

TEST_F(ModelServicesTest, VectorLineAndItsBound) {
  const double v[3] = {1.0, -2.5, 1e20};
  printVector("v", v, 3);
  EXPECT_EQ(capturedMessages(), "v = {1, -2.5, 1E+20}\n");
  capturedMessages().clear();
  printVector("empty", v, 0);
  EXPECT_EQ(capturedMessages(), "empty = {}\n");
  // A vector whose line would exceed one message line is cut and ends with "...}".
  std::vector<double> many(1000, -1.23456e-100);
  capturedMessages().clear();
  printVector(std::string(300, 'w').c_str(), many.data(), static_cast<int>(many.size()));
  ASSERT_GE(capturedMessages().size(), 5u);
  EXPECT_LE(capturedMessages().size(), 998u);
  EXPECT_EQ(capturedMessages().substr(capturedMessages().size() - 5), "...}\n");
  EXPECT_EQ(capturedMessages().rfind(std::string(160, 'w') + " = {", 0), 0u);
}

TEST_F(ModelServicesTest, MatrixRowsAndLongRowContinuation) {
  const double m[4] = {1, 2, 3, 4};
  printMatrix("M", m, 2, 2);
  EXPECT_EQ(capturedMessages(), "M{\n1, 2,\n3, 4\n};\n");
  std::vector<double> wide(40, 123456.0);
  capturedMessages().clear();
  printMatrix("W", wide.data(), 1, 40);
  // Every printed line stays near the 200-character width.
  size_t start = 0;
  while (start < capturedMessages().size()) {
    const size_t end = capturedMessages().find('\n', start);
    EXPECT_LE(end - start, 220u);
    start = end + 1;
  }
}

TEST_F(ModelServicesTest, HomotopyOperator) {
  HomotopyUsed = 0;
  HomotopyLambda = 1.0;
  EXPECT_EQ(homotopyOperator(3.0, 7.0), 3.0);
  EXPECT_EQ(HomotopyUsed, 1);
  HomotopyLambda = 0.0;
  EXPECT_EQ(homotopyOperator(3.0, 7.0), 7.0);
  HomotopyLambda = 0.25;
  EXPECT_DOUBLE_EQ(homotopyOperator(3.0, 7.0), 6.0);
  HomotopyLambda = 1.0;
}

TEST_F(ModelServicesTest, RegisterTimeEventKeepsTheEarliestAndMergesNearlyEqualTimes) {
  struct Step {
    double registered;
    double expected;
  };
  const Step sequences[][4] = {
      // From the merge rule: earlier times replace, later ones do not, and a time within
      // the tolerance after the candidate moves the event to the later time.
      {{5.0, 5.0}, {3.0, 3.0}, {4.0, 3.0}, {3.0 + 1e-15, 3.0 + 1e-15}},
      // A time within the tolerance before the registered one keeps the later time.
      {{2.0, 2.0}, {2.0 - 1e-15, 2.0}, {2.0 - 1e-6, 2.0 - 1e-6}, {7.0, 2.0 - 1e-6}},
      // Equal times change nothing; negative times work the same.
      {{-1.0, -1.0}, {-1.0, -1.0}, {-0.5, -1.0}, {-3.0, -3.0}},
  };
  for (const auto& sequence : sequences) {
    duser[duserNextTimeEvent] = 1e37;
    for (const Step& step : sequence) {
      registerTimeEvent(step.registered);
      EXPECT_EQ(duser[duserNextTimeEvent], step.expected) << "after registering " << step.registered;
    }
  }
}

TEST_F(ModelServicesTest, MergeToleranceGrowsWithTheLargestSampleTime) {
  duser[duserLargestTime] = 1000.0;   // tolerance about 1.3e-12 around t = 1
  registerTimeEvent(1.0);
  registerTimeEvent(1.0 + 1e-13);
  EXPECT_EQ(duser[duserNextTimeEvent], 1.0 + 1e-13);
  registerTimeEvent(1.0 + 1e-11);
  EXPECT_EQ(duser[duserNextTimeEvent], 1.0 + 1e-13);
}

TEST_F(ModelServicesTest, SampleSetUpByAnEarlierCallCountsAnInstantWithinTheTolerance) {
  // The first call at t = 0.2 sets up the counter; at 0.30000000000000004 the instant
  // 0.3 counts as reached and 0.4 is registered.
  EXPECT_EQ(sampleOperator(0.2, 0.0, 0.1, 0, 1, 1), 1);
  EXPECT_EQ(duser[duserNextTimeEvent], 0.1 * 3);
  duser[duserNextTimeEvent] = 1e37;
  EXPECT_EQ(sampleOperator(0.30000000000000004, 0.0, 0.1, 0, 0, 1), 1);
  EXPECT_NEAR(duser[duserNextTimeEvent], 0.4, 1e-15);
  EXPECT_EQ(SampleCounters[0], 4.0);
  EXPECT_EQ(SampleCounters[1], 4.0);
  EXPECT_EQ(SampleInitialised[0], 1);
  // Between instants nothing is reached.
  duser[duserNextTimeEvent] = 1e37;
  EXPECT_EQ(sampleOperator(0.35, 0.0, 0.1, 0, 0, 1), 0);
  EXPECT_NEAR(duser[duserNextTimeEvent], 0.4, 1e-15);
  // The second form the same way: set up at 0.2, then 0.3 reached at 0.30000000000000004.
  duser[duserNextTimeEvent] = 1e37;
  EXPECT_EQ(sampleOperatorMode(0.2, 0.0, 0.1, 10, 1, 1), 1);
  duser[duserNextTimeEvent] = 1e37;
  EXPECT_EQ(sampleOperatorMode(0.30000000000000004, 0.0, 0.1, 10, 0, 1), 1);
  EXPECT_NEAR(duser[duserNextTimeEvent], 0.4, 1e-15);
}

TEST_F(ModelServicesTest, SampleFirstCalledAtAnInstantJustAfterItCountsFromTheNextOne) {
  // Without an earlier call the counter is set from t itself: ceil(3.0000000000000004)
  // is 4, so 0.3 is not counted and 0.4 is the next instant.
  EXPECT_EQ(sampleOperator(0.30000000000000004, 0.0, 0.1, 0, 0, 1), 0);
  EXPECT_NEAR(duser[duserNextTimeEvent], 0.4, 1e-15);
}

TEST_F(ModelServicesTest, SampleBeforeItsStartAndWhenInactive) {
  EXPECT_EQ(sampleOperator(0.0, 1.0, 0.5, 2, 1, 1), 0);
  EXPECT_EQ(duser[duserNextTimeEvent], 1.0);
  EXPECT_EQ(duser[duserLargestTime], 1.0);
  EXPECT_EQ(sampleOperator(1.0, 1.0, 0.5, 2, 0, 1), 1);
  EXPECT_EQ(duser[duserNextTimeEvent], 1.0);   // 1.5 is later than the pending 1.0
  EXPECT_EQ(sampleOperator(1.2, 1.0, 0.5, 4, 1, 0), 0);
  EXPECT_EQ(SampleInitialised[4], 0);
}

TEST_F(ModelServicesTest, SampleSecondFormStepsTheCopyAndRejectsABadInterval) {
  EXPECT_EQ(sampleOperatorMode(0.0, 0.0, 0.25, 6, 1, 1), 1);   // the start instant
  EXPECT_EQ(SampleCounters[6], 0.0);                            // the counter itself stays
  EXPECT_EQ(SampleCounters[7], 1.0);
  EXPECT_EQ(duser[duserNextTimeEvent], 0.25);
  EXPECT_EQ(sampleOperatorMode(0.5, 0.0, 0.25, 8, 2, 1), 0);   // mode 2: nothing
  EXPECT_EQ(SampleCounters[8], 0.0);
  EXPECT_EQ(runAtRecoveryPoint([] { sampleOperatorMode(0.0, 0.0, 0.0, 0, 0, 1); }), 1);
  EXPECT_NE(capturedMessages().find("Sample did not have positive sample interval\n"), std::string::npos);
  // The first form ends in the same report instead of looping forever.
  EXPECT_EQ(runAtRecoveryPoint([] { sampleOperator(0.0, 0.0, -1.0, 0, 1, 1); }), 1);
  // An index outside the counter arrays is a model error, not a write past them.
  EXPECT_EQ(runAtRecoveryPoint([] { sampleOperator(0.0, 0.0, 1.0, sampleCapacity - 1, 1, 1); }), 1);
  EXPECT_EQ(runAtRecoveryPoint([] { sampleOperator(0.0, 0.0, 1.0, -1, 1, 1); }), 1);
}

TEST_F(ModelServicesTest, IntervalCount) {
  EXPECT_EQ(intervalCount(0.25, 0.0, 0.1), 3.0);
  EXPECT_EQ(intervalCount(0.0, 0.0, 0.1), 0.0);
  EXPECT_EQ(intervalCount(-0.05, 0.0, 0.1), -0.0);
}

TEST_F(ModelServicesTest, MemoryPairAcceptsVectorsAndRejectsMatrices) {
  double memory = 2.5;
  EXPECT_EQ(getMemory(&memory, 1, 1), 2.5);
  EXPECT_EQ(getMemory(&memory, 1, 5), 2.5);
  EXPECT_EQ(putMemory(0, &memory, 5, 1, 9.0), 0);
  EXPECT_EQ(memory, 2.5);
  EXPECT_EQ(putMemory(1, &memory, 1, 1, 9.0), 0);
  EXPECT_EQ(memory, 9.0);
  EXPECT_EQ(runAtRecoveryPoint([&] { getMemory(&memory, 2, 2); }), 1);
  EXPECT_NE(capturedMessages().find("Memory argument to getMemory must be a vector.\n"), std::string::npos);
  EXPECT_EQ(runAtRecoveryPoint([&] { putMemory(1, &memory, 3, 2, 1.0); }), 1);
  EXPECT_NE(capturedMessages().find("Memory argument to putMemory must be a vector.\n"), std::string::npos);
  EXPECT_EQ(memory, 9.0);
}

TEST_F(ModelServicesTest, AccessorsShapeCodesAndMaterial) {
  InitialCallTime = 1.5;
  EventFlag = 1;
  EXPECT_EQ(getInitialCallTime(), 1.5);
  EXPECT_EQ(getEventFlag(), 1);
  EventFlag = 0;
  InitialCallTime = 0.0;
  const struct {
    const char* name;
    double code;
  } shapes[] = {{"box", 101},  {"sphere", 102}, {"cylinder", 103}, {"cone", 104},
                {"pipe", 105}, {"beam", 106},   {"wirebox", 107},  {"gearwheel", 108},
                {"vector", 109}, {"pipecylinder", 110}, {"spring", 111}, {"tire", 112},
                {"tyre", 112}, {"17abc", 217},  {"dxf", 200}};
  for (const auto& shape : shapes) EXPECT_EQ(shapeTypeCode(shape.name), shape.code) << shape.name;
  // r 0.5 -> 49, g 1.0 -> 99, b 0 -> 0, specular 0.7 -> 6.
  EXPECT_EQ(packMaterial(0.5, 1.0, 0.0, 0.7), 99 * 1000.0 + 49 * 100000.0 + 0 * 10.0 + 6);
  EXPECT_EQ(packMaterial(2.0, -1.0, 0.0, 5.0), 99 * 100000.0 + 9);
}

namespace {

int hostTimerCalls = 0;

double hostTimer(double* mark, int mode) {
  ++hostTimerCalls;
  if (mode == 0 && mark != nullptr) *mark = 100.0;
  return mode == 0 ? 100.0 : 42.0;
}

}  // namespace

TEST_F(ModelServicesTest, HostFindsTheExportedTimerHookAndItsTimerIsUsed) {
  resetModelTimer();
  // The hook is found by name in the program itself, as a host loading the simulator
  // would find it.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  void* symbol = dlsym(self, "setTimerCounterCB");
  ASSERT_NE(symbol, nullptr) << dlerror();
  using SetTimer = TimerCallback (*)(TimerCallback);
  SetTimer set = reinterpret_cast<SetTimer>(symbol);
  EXPECT_EQ(set(hostTimer), &hostTimer);
  double mark = 0.0;
  hostTimerCalls = 0;
  EXPECT_EQ(timerCounter(&mark, 0), 100.0);
  EXPECT_EQ(mark, 100.0);
  EXPECT_EQ(timerCounter(&mark, 1), 42.0);
  EXPECT_EQ(modelElapsedTime(), 100.0);   // first call: mode 0
  EXPECT_EQ(modelElapsedTime(), 42.0);    // later: mode 1
  EXPECT_EQ(hostTimerCalls, 4);
  dlclose(self);
  resetModelTimer();
}

TEST_F(ModelServicesTest, OwnTimerReadsTheProcessorClockInSeconds) {
  resetModelTimer();
  double mark = -1.0;
  const double ticks = timerCounter(&mark, 0);
  EXPECT_EQ(mark, ticks);
  EXPECT_GE(ticks, 0.0);
  const double seconds = timerCounter(&mark, 1);
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, 60.0);
}

namespace {

// Whether an ELF64 file exports a defined global function of that name in its dynamic
// symbol table, where a host's dlsym looks for it.
bool exportsFunction(const std::string& path, const char* name) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  const auto section = [&](size_t k, Elf64_Shdr* out) {
    const size_t at = header.e_shoff + k * header.e_shentsize;
    if (at + sizeof(Elf64_Shdr) > file.size()) return false;
    std::memcpy(out, file.data() + at, sizeof(Elf64_Shdr));
    return true;
  };
  for (size_t k = 0; k < header.e_shnum; ++k) {
    Elf64_Shdr symbols, strings;
    if (!section(k, &symbols) || symbols.sh_type != SHT_DYNSYM) continue;
    if (!section(symbols.sh_link, &strings)) return false;
    for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size &&
                                        at + sizeof(Elf64_Sym) <= file.size();
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + at, sizeof symbol);
      const size_t nameAt = strings.sh_offset + symbol.st_name;
      if (nameAt >= file.size()) continue;
      const size_t room = file.size() - nameAt;
      if (strnlen(file.data() + nameAt, room) == room) continue;
      if (std::strcmp(file.data() + nameAt, name) == 0 && symbol.st_shndx != SHN_UNDEF &&
          ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC)
        return true;
    }
  }
  return false;
}

}  // namespace

TEST(ExportedTimerHook, TheSimulatorProgramExportsSetTimerCounterCB) {
  EXPECT_TRUE(exportsFunction(std::string(TARVRUN_BIN_DIR) + "/tarvrun", "setTimerCounterCB"));
  EXPECT_FALSE(exportsFunction(std::string(TARVRUN_BIN_DIR) + "/tarvrun", "noSuchHookAnywhere"));
}
