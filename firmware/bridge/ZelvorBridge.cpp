// A gpsim module that stands where the board's USB serial converter stands:
// it turns the simulated PIC's TX pin into bytes on a pseudo-terminal, and
// the bytes the host writes to that pseudo-terminal into levels on the PIC's
// RX pin, bit by bit at 115200 baud in simulated time. It also presses the
// board's Reset button on request, watches the pins of one I/O port (what a
// program drives there), and keeps simulated time from running ahead of the
// wall clock.
//
// Configuration comes from the environment, because gpsim hands a module
// nothing but its name: ZELVOR_PEER_DIR names a folder where the module
//   - writes `events`, one line per event: "pty PATH" once the
//     pseudo-terminal is there, "gap ..." for each fault of gpsim it mends,
//     "program T" when the part leaves the bootloader, "reset T",
//     "port VALUE T" when the watched port's output value changes (VALUE
//     in hexadecimal, bit N the level of the pin attached to portN if the
//     port drives it, 0 if it is an input),
//     "state T pc=... eecon1=...", "pace ...", "dumped" (T in simulated
//     seconds);
//   - reads `control`, a FIFO the caller made, one command per line:
//     "reset" (press and release Reset), "pace" (write a pace line), "dump"
//     (write the part's memories to files), "state" (write where it runs),
//     "corrupt N" (flip the lowest bit of the Nth byte from the host from
//     now on, to see a frame refused).
// ZELVOR_PEER_PORT (A, B or C) names the port whose pins are attached to
// port0..port7, so that only the pins it drives as outputs count.
// ZELVOR_PEER_PACE=off lets simulated time run as fast as gpsim goes, to
// measure how fast that is.

#define IN_MODULE

#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "16bit-processors.h"
#include "breakpoints.h"
#include "gpsim_time.h"
#include "modules.h"
#include "processor.h"
#include "stimuli.h"
#include "trigger.h"

namespace {

constexpr double Baud = 115200.0;
constexpr int DataBits = 8;
constexpr unsigned ProgramMemoryBytes = 0x8000;  // PIC18F2550
constexpr unsigned EepromBytes = 256;
constexpr int PortPins = 8;
constexpr unsigned TrisA = 0xF92;  // TRISB and TRISC follow
// What silicon reads where nothing was written: erased flash and a fresh
// part's data EEPROM.
constexpr unsigned ErasedWord = 0xFFFF;
constexpr unsigned ErasedByte = 0xFF;
// gpsim 0.31's readings there (checked at load: a gpsim that reads otherwise
// reports no gap, and the end-to-end test fails).
constexpr unsigned GpsimBlankWord = 0x3FFF;
constexpr unsigned GpsimBlankEeprom = 0x00;
constexpr unsigned GpsimErasedWord = 0x0000;
// A block the bootloader's image leaves blank, erased once by gpsim's own
// code at load to see what an erase leaves there.
constexpr unsigned ProbeBlock = 0x4000;
constexpr unsigned Pir2 = 0xFA1;
constexpr unsigned BootloaderStart = 0x7F40;
constexpr unsigned ResetVectorEnd = 0x0008;
constexpr int RowWords = 16;            // its write row, 32 bytes
constexpr double WriteSeconds = 0.002;  // its row erase and write time
// Simulated time may run ahead of the wall clock by this much before the
// module sleeps: a sleep per poll would cost more than it paces.
constexpr double PaceSlackSeconds = 0.002;

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// gpsim keeps the table-write unit's sizes protected; a pointer to member
// taken through a derived class reaches them without changing gpsim.
struct TableWriteUnit : EEPROM_EXTND {
  static int& Latches(EEPROM_EXTND& unit) { return unit.*(&TableWriteUnit::num_write_latches); }
  static unsigned*& LatchValues(EEPROM_EXTND& unit) {
    return unit.*(&TableWriteUnit::write_latches);
  }
  static int& EraseWords(EEPROM_EXTND& unit) { return unit.*(&TableWriteUnit::erase_block_size); }
  static unsigned& WriteIndex(EEPROM_EXTND& unit) { return unit.*(&TableWriteUnit::wr_adr); }
};

// One pending wake-up in simulated time.
class Timer : public TriggerObject {
 public:
  explicit Timer(std::function<void()> onTime) : onTime_(std::move(onTime)) {}
  void At(guint64 cycle) { get_cycles().set_break(cycle, this); }
  void callback() override { onTime_(); }
  void callback_print() override {}

 private:
  std::function<void()> onTime_;
};

// A pin the module only looks at: every level the node gives it is reported.
class WatchedPin : public IOPIN {
 public:
  WatchedPin(const char* name, std::function<void(bool)> onLevel)
      : IOPIN(name), onLevel_(std::move(onLevel)) {}
  void setDrivenState(bool level) override {
    const bool changed = level != getDrivenState();
    IOPIN::setDrivenState(level);
    if (changed) onLevel_(level);
  }

 private:
  std::function<void(bool)> onLevel_;
};

class ZelvorBridge : public Module {
 public:
  explicit ZelvorBridge(const char* name);
  ~ZelvorBridge() override;

  static Module* Construct(const char* name) { return new ZelvorBridge(name); }

 private:
  double CyclesPerSecond() const { return get_cycles().instruction_cps(); }
  double SimSeconds() const { return static_cast<double>(get_cycles().get()) / CyclesPerSecond(); }
  guint64 BitStart(guint64 frameStart, int bit) const {
    return frameStart + static_cast<guint64>(bit * CyclesPerSecond() / Baud + 0.5);
  }
  void Event(const std::string& line);
  void OpenPty();
  void Poll();
  void Pace();
  void ReadControl();
  void StartNextByte();
  void ShiftOut();
  void OnPicTx(bool level);
  void SamplePicTx();
  void OnPortPin();
  void ReportPort();
  void Reset();
  void DumpMemories();
  void MendWriteRow();
  void MendBlankMemories();
  void ProbeErase();
  void WatchProgramStart();
  void FinishFlashWrite();
  void EndWrite(unsigned bits);

  std::string dir_;
  FILE* events_ = nullptr;
  int master_ = -1;
  int slave_ = -1;  // kept open so the master never reads a hang-up between hosts
  int control_ = -1;
  std::string controlLine_;

  IO_bi_directional* toPic_;  // drives the PIC's RX pin
  WatchedPin* fromPic_;       // follows the PIC's TX pin
  WatchedPin* port_[PortPins];

  Timer pollTimer_;
  Timer shiftTimer_;
  Timer sampleTimer_;
  Timer portTimer_;
  bool portPending_ = false;
  unsigned trisAddress_ = 0;
  int portValue_ = -1;

  std::deque<unsigned char> toPicBytes_;
  bool shifting_ = false;
  unsigned long corruptCountdown_ = 0;
  guint64 shiftStart_ = 0;
  int shiftBit_ = 0;
  unsigned char shiftByte_ = 0;

  bool sampling_ = false;
  guint64 sampleStart_ = 0;
  int sampleBit_ = 0;
  unsigned sampleByte_ = 0;
  unsigned long framingErrors_ = 0;

  bool paced_ = true;
  double wallStart_ = 0;
  double simStart_ = 0;
  double maxLagSeconds_ = 0;
  double sleptSeconds_ = 0;
  unsigned long polls_ = 0;

  _16bit_processor* cpu16_ = nullptr;
  guint64 writeSeen_ = 0;  // cycle at which a write or erase was first seen pending
  bool writeDone_ = false;
  bool wrSetAgainSeen_ = false;
  unsigned long erasesDone_ = 0;
  unsigned long writesDone_ = 0;
  bool inBootloader_ = true;
};

ZelvorBridge::ZelvorBridge(const char* name)
    : Module(name, "Zelvor board's USB serial converter and Reset button"),
      pollTimer_([this] { Poll(); }),
      shiftTimer_([this] { ShiftOut(); }),
      sampleTimer_([this] { SamplePicTx(); }),
      portTimer_([this] { ReportPort(); }) {
  create_pkg(2 + PortPins);
  toPic_ = new IO_bi_directional("tx");
  fromPic_ = new WatchedPin("rx", [this](bool l) { OnPicTx(l); });
  assign_pin(1, toPic_);
  assign_pin(2, fromPic_);
  // Named in the module's symbol table, so `attach` finds them as NAME.tx...
  addSymbol(toPic_);
  addSymbol(fromPic_);
  for (int i = 0; i < PortPins; ++i) {
    port_[i] = new WatchedPin(("port" + std::to_string(i)).c_str(), [this](bool) { OnPortPin(); });
    assign_pin(3 + i, port_[i]);
    addSymbol(port_[i]);
  }
  toPic_->update_direction(1, true);
  toPic_->putState(true);  // an idle line is high

  const char* pace = std::getenv("ZELVOR_PEER_PACE");
  paced_ = !pace || std::string(pace) != "off";
  const char* port = std::getenv("ZELVOR_PEER_PORT");
  if (port && port[0] >= 'A' && port[0] <= 'C') trisAddress_ = TrisA + (port[0] - 'A');
  const char* dir = std::getenv("ZELVOR_PEER_DIR");
  dir_ = dir ? dir : ".";
  events_ = std::fopen((dir_ + "/events").c_str(), "a");
  control_ = open((dir_ + "/control").c_str(), O_RDWR | O_NONBLOCK);
  OpenPty();
  cpu16_ = dynamic_cast<_16bit_processor*>(get_active_cpu());
  MendWriteRow();
  ProbeErase();
  MendBlankMemories();
  wallStart_ = WallSeconds();
  // The first poll is armed here; the simulation clock has not started yet.
  pollTimer_.At(get_cycles().get() + 1);
  // the port's value before any program runs, for the changes to start from
  OnPortPin();
}

ZelvorBridge::~ZelvorBridge() {
  Pace();
  if (events_) std::fclose(events_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (control_ >= 0) close(control_);
}

void ZelvorBridge::Event(const std::string& line) {
  if (!events_) return;
  std::fprintf(events_, "%s\n", line.c_str());
  std::fflush(events_);
}

void ZelvorBridge::OpenPty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    Event("error pseudo-terminal: " + std::to_string(errno));
    return;
  }
  const char* path = ptsname(master_);
  slave_ = open(path, O_RDWR | O_NOCTTY);
  // Raw from the start: a line discipline that echoed or translated before
  // the host sets its own modes would put bytes on the wire no host sent.
  termios raw{};
  if (slave_ >= 0 && tcgetattr(slave_, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  Event(std::string("pty ") + path);
}

void ZelvorBridge::Poll() {
  ++polls_;
  if (simStart_ == 0) {
    simStart_ = SimSeconds();
    wallStart_ = WallSeconds();
  }
  unsigned char buffer[256];
  for (;;) {
    const ssize_t n = master_ >= 0 ? read(master_, buffer, sizeof buffer) : -1;
    if (n <= 0) break;
    toPicBytes_.insert(toPicBytes_.end(), buffer, buffer + n);
  }
  if (!shifting_) StartNextByte();
  FinishFlashWrite();
  WatchProgramStart();
  if (polls_ % 64 == 0) ReadControl();
  Pace();
  // One poll per character time: the host's bytes queue in the
  // pseudo-terminal meanwhile, as they would in the converter's buffer.
  pollTimer_.At(get_cycles().get() + std::max<guint64>(1, BitStart(0, 10)));
}

void ZelvorBridge::Pace() {
  if (simStart_ == 0) return;
  if (!paced_) return;
  const double sim = SimSeconds() - simStart_;
  const double wall = WallSeconds() - wallStart_;
  if (sim > wall + PaceSlackSeconds) {
    const double ahead = sim - wall;
    timespec pause{static_cast<time_t>(ahead),
                   static_cast<long>((ahead - static_cast<time_t>(ahead)) * 1e9)};
    nanosleep(&pause, nullptr);
    sleptSeconds_ += ahead;
  } else if (wall - sim > maxLagSeconds_) {
    maxLagSeconds_ = wall - sim;
  }
}

void ZelvorBridge::ReadControl() {
  if (control_ < 0) return;
  char buffer[128];
  ssize_t n;
  while ((n = read(control_, buffer, sizeof buffer)) > 0) controlLine_.append(buffer, buffer + n);
  std::string::size_type end;
  while ((end = controlLine_.find('\n')) != std::string::npos) {
    const std::string command = controlLine_.substr(0, end);
    controlLine_.erase(0, end + 1);
    if (command == "reset") {
      Reset();
    } else if (command == "state") {
      // where the part runs, and EECON1 (a write that never ends leaves WR set)
      if (auto* cpu = get_active_cpu()) {
        char line[200];
        std::snprintf(line, sizeof line, "state %.6f pc=0x%04X eecon1=0x%02X", SimSeconds(),
                      cpu->pc->get_value(), cpu->registers[0xFA6]->get_value());
        Event(line);
      }
    } else if (command.rfind("corrupt ", 0) == 0) {
      corruptCountdown_ = std::strtoul(command.c_str() + 8, nullptr, 10);
    } else if (command == "dump") {
      DumpMemories();
    } else if (command == "pace") {
      char line[300];
      std::snprintf(line, sizeof line,
                    "pace sim=%.3f wall=%.3f slept=%.3f max_lag_ms=%.1f framing_errors=%lu "
                    "erases=%lu row_writes=%lu",
                    SimSeconds() - simStart_, WallSeconds() - wallStart_, sleptSeconds_,
                    maxLagSeconds_ * 1e3, framingErrors_, erasesDone_, writesDone_);
      Event(line);
    }
  }
}

void ZelvorBridge::StartNextByte() {
  if (toPicBytes_.empty()) return;
  shifting_ = true;
  shiftByte_ = toPicBytes_.front();
  toPicBytes_.pop_front();
  // a fault the caller asked for: the byte arrives with its lowest bit flipped
  if (corruptCountdown_ > 0 && --corruptCountdown_ == 0) {
    shiftByte_ ^= 1;
    Event("corrupted " + std::to_string(shiftByte_ ^ 1));
  }
  shiftStart_ = get_cycles().get();
  shiftBit_ = 0;
  ShiftOut();
}

// Start bit, eight data bits from the lowest, stop bit; each edge is placed
// from the byte's start so rounding does not add up over the byte.
void ZelvorBridge::ShiftOut() {
  if (shiftBit_ == 0) {
    toPic_->putState(false);
  } else if (shiftBit_ <= DataBits) {
    toPic_->putState(((shiftByte_ >> (shiftBit_ - 1)) & 1) != 0);
  } else if (shiftBit_ == DataBits + 1) {
    toPic_->putState(true);
  } else {
    shifting_ = false;
    StartNextByte();
    return;
  }
  ++shiftBit_;
  shiftTimer_.At(BitStart(shiftStart_, shiftBit_));
}

void ZelvorBridge::OnPicTx(bool level) {
  if (level || sampling_) return;
  sampling_ = true;
  sampleStart_ = get_cycles().get();
  sampleBit_ = 0;
  sampleByte_ = 0;
  // middle of data bit 0: one and a half bits after the start bit's edge
  sampleTimer_.At(sampleStart_ + static_cast<guint64>(1.5 * CyclesPerSecond() / Baud + 0.5));
}

void ZelvorBridge::SamplePicTx() {
  const bool level = fromPic_->getDrivenState();
  if (sampleBit_ < DataBits) {
    if (level) sampleByte_ |= 1u << sampleBit_;
    ++sampleBit_;
    sampleTimer_.At(sampleStart_ +
                    static_cast<guint64>((1.5 + sampleBit_) * CyclesPerSecond() / Baud + 0.5));
    return;
  }
  sampling_ = false;
  if (!level) {
    ++framingErrors_;  // no stop bit: not a byte a UART would pass on
    return;
  }
  const unsigned char byte = static_cast<unsigned char>(sampleByte_);
  if (master_ >= 0 && write(master_, &byte, 1) != 1) Event("error write to pseudo-terminal");
  // a line held low after the stop bit's middle starts the next byte
}

// One write to a port register moves several pins in the same cycle, one
// after the other: the port's value is read a cycle later, so that such a
// write is one change, as the program made it.
void ZelvorBridge::OnPortPin() {
  if (portPending_) return;
  portPending_ = true;
  portTimer_.At(get_cycles().get() + 1);
}

void ZelvorBridge::ReportPort() {
  portPending_ = false;
  // An input's level is the node's, not the program's: it does not count.
  unsigned outputs = 0xFF;
  if (trisAddress_ != 0 && cpu16_) outputs = ~cpu16_->registers[trisAddress_]->get_value() & 0xFF;
  int value = 0;
  for (int i = 0; i < PortPins; ++i)
    if ((outputs >> i & 1) && port_[i]->getDrivenState()) value |= 1 << i;
  if (value == portValue_) return;
  portValue_ = value;
  char line[80];
  std::snprintf(line, sizeof line, "port 0x%02X %.6f", static_cast<unsigned>(value), SimSeconds());
  Event(line);
}

void ZelvorBridge::Reset() {
  auto* cpu = get_active_cpu();
  if (!cpu) return;
  char line[80];
  std::snprintf(line, sizeof line, "reset %.6f", SimSeconds());
  Event(line);
  // Pressed and released at once: gpsim stops the clock while MCLR holds
  // the part in reset, and with it every wake-up the module has armed.
  cpu->reset(MCLR_RESET);
  cpu->reset(EXIT_RESET);
  inBootloader_ = true;  // the reset vector leads there
  // the port as the reset leaves it, at the reset's time: what a program
  // drives afterwards is counted from there
  ReportPort();
}

// "program T" when the part leaves the bootloader (0x7F40 up) for the
// program (from 0x0008 up to it), so a caller knows the bootloader has
// stopped listening. The reset vector below 0x0008 is neither: a poll that
// falls on it right after a reset says nothing.
void ZelvorBridge::WatchProgramStart() {
  auto* cpu = get_active_cpu();
  if (!cpu) return;
  const unsigned pc = cpu->pc->get_value();
  if (pc < ResetVectorEnd) return;
  const bool inBootloader = pc >= BootloaderStart;
  if (inBootloader_ && !inBootloader) {
    char line[80];
    std::snprintf(line, sizeof line, "program %.6f", SimSeconds());
    Event(line);
  }
  inBootloader_ = inBootloader;
}

// What the part holds, beside `events`: program memory in `memory`, one line
// per 16-bit word ("ADDR WORD" in hexadecimal, byte address), and data EEPROM
// in `eeprom`, one line per byte ("OFFSET BYTE"); then a "dumped" event.
void ZelvorBridge::DumpMemories() {
  if (!cpu16_) return;
  FILE* out = std::fopen((dir_ + "/memory").c_str(), "w");
  if (!out) return;
  for (unsigned address = 0; address < ProgramMemoryBytes; address += 2)
    std::fprintf(out, "%04X %04X\n", address, cpu16_->pma->get_rom(address));
  std::fclose(out);
  out = std::fopen((dir_ + "/eeprom").c_str(), "w");
  if (!out) return;
  for (unsigned offset = 0; offset < EepromBytes; ++offset) {
    Register* cell = cpu16_->tbl.get_register(offset);
    std::fprintf(out, "%02X %02X\n", offset, cell ? cell->get_value() : 0u);
  }
  std::fclose(out);
  Event("dumped");
}

// A fresh part reads 0xFFFF in program memory nothing was written to and
// 0xFF in its data EEPROM. gpsim 0.31 reads 0x3FFF (its invalid-instruction
// marker) for words no HEX file loaded, and starts the EEPROM at 0x00. A
// bootloader that compares or skips erased bytes, and a check of what the
// part holds after a write, would see neither as silicon has it; so every
// word the loaded image leaves unprogrammed becomes 0xFFFF (a NOP, as on a
// blank part) and every EEPROM byte 0xFF, once, before the part runs. Each
// gap is reported only when gpsim shows it, so a gpsim that reads as the
// part does drops the line and fails the end-to-end test's list.
void ZelvorBridge::MendBlankMemories() {
  if (!cpu16_) return;
  unsigned blank = 0;
  unsigned blankReads = 0;
  for (unsigned address = 0; address < ProgramMemoryBytes; address += 2) {
    instruction* word = cpu16_->pma->getFromAddress(address);
    if (word && word->isa() != instruction::INVALID_INSTRUCTION) continue;
    ++blank;
    if (cpu16_->pma->get_rom(address) == GpsimBlankWord) ++blankReads;
    cpu16_->Processor::init_program_memory(address, ErasedWord);
  }
  if (blank > 0 && blankReads == blank) Event("gap blank-flash gpsim=0x3FFF part=0xFFFF");
  unsigned zeros = 0;
  for (unsigned offset = 0; offset < EepromBytes; ++offset) {
    Register* cell = cpu16_->tbl.get_register(offset);
    if (!cell) continue;
    if (cell->get_value() == GpsimBlankEeprom) ++zeros;
    cell->put_value(ErasedByte);
  }
  if (zeros == EepromBytes) Event("gap eeprom-blank gpsim=0x00 part=0xFF");
}

// gpsim 0.31's end of a program-memory erase sets the block's words to
// 0x0000, where the part leaves 0xFFFF. The bridge never lets that end run
// (FinishFlashWrite erases in its place), so the fault cannot be seen in a
// run; it is seen here instead, once at load: gpsim's own end of an erase
// is called on a blank block, with EECON1 and the latched address as a
// program's erase leaves them, and the block, EECON1, EECON2's state and
// the EEPROM interrupt flag it raises are put back as they were. A gpsim
// whose erase leaves 0xFFFF reports no gap, and the end-to-end test fails,
// so that the cover goes with the fault.
void ZelvorBridge::ProbeErase() {
  if (!cpu16_) return;
  TBL_MODULE& unit = cpu16_->tbl;
  const unsigned words = static_cast<unsigned>(TableWriteUnit::EraseWords(unit));
  const unsigned eecon1 = unit.eecon1.value.get();
  const auto eestate = unit.eecon2.get_eestate();
  const unsigned pir2 = cpu16_->registers[Pir2]->get_value();
  unit.eecon1.value.put(EECON1::EEPGD | EECON1::FREE | EECON1::WREN | EECON1::WR);
  TableWriteUnit::WriteIndex(unit) = cpu16_->map_pm_address2index(ProbeBlock);
  unit.eecon2.start_write();
  unit.callback();
  unsigned erasedTo = GpsimErasedWord;
  bool same = true;
  for (unsigned i = 0; i < words; ++i) {
    const unsigned word = cpu16_->pma->get_rom(ProbeBlock + 2 * i);
    if (i == 0) erasedTo = word;
    same = same && word == erasedTo;
    cpu16_->Processor::init_program_memory(ProbeBlock + 2 * i, ErasedWord);
  }
  unit.eecon1.value.put(eecon1);
  if (eestate == EECON2::EEUNARMED)
    unit.eecon2.unarm();
  else
    unit.eecon2.ee_reset();
  cpu16_->registers[Pir2]->put_value(pir2);
  if (same && erasedTo == GpsimErasedWord) Event("gap erase gpsim=0x0000 part=0xFFFF");
}

// The PIC18F2550 writes program memory a 32-byte row (16 words) at a time
// from holding registers that read 0xFF until written. gpsim 0.31 gives its
// table-write unit 4 latches (the 8-byte row of older parts), so a row
// written with 16 TBLWT and one WR would keep only its last 8 bytes, and it
// marks an unwritten latch 0x7FFF, so the other half of a word written a
// byte at a time would read 0x7F. The unit gets 16 latches of 0xFFFF; the
// bridge writes the rows itself (FinishFlashWrite), so gpsim's own marking
// is never read.
void ZelvorBridge::MendWriteRow() {
  if (!cpu16_) return;
  int& latches = TableWriteUnit::Latches(cpu16_->tbl);
  if (latches != RowWords)
    Event("gap write-row gpsim=" + std::to_string(latches) + " part=" + std::to_string(RowWords) +
          " words");
  if (LATCH_MT != 0xFFFF) Event("gap unwritten-latch gpsim=0x7FFF part=0xFFFF");
  auto* values = new unsigned[RowWords];
  std::fill(values, values + RowWords, 0xFFFFu);
  TableWriteUnit::LatchValues(cpu16_->tbl) = values;  // gpsim's own array stays allocated
  latches = RowWords;
}

// Program-memory erases and writes (EECON1 with EEPGD, WREN and WR, and FREE
// for an erase). gpsim 0.31 runs them inside the instruction that sets WR:
// it burns cycles until its end-of-write event, which clears WR, and then
// stores the instruction's own value into EECON1, WR included. So WR is set
// again and stays set, and a program waiting for it hangs. gpsim's event also
// erases to 0x0000 where the part leaves 0xFFFF, and writes whole words where
// the part only clears bits. So the bridge does every erase and write as the
// part does, 2 ms after it starts (the part's time), in place of gpsim's
// event, which it cancels:
//   - an erase leaves the 64-byte block at TBLPTR 0xFFFF;
//   - a write makes each word of the row at TBLPTR what it held AND its
//     latch (a byte latched as 0xFF leaves the byte as it is, which matters
//     when two rows write a word a byte each: frames from odd addresses),
//     and the latches read 0xFFFF again;
// then it clears WR as gpsim does, and clears it once more when the
// instruction has set it again.
void ZelvorBridge::FinishFlashWrite() {
  if (!cpu16_) return;
  TBL_MODULE& unit = cpu16_->tbl;
  const unsigned bits = unit.eecon1.value.get();
  const unsigned pending = EECON1::EEPGD | EECON1::WR;
  if ((bits & pending) != pending || (bits & EECON1::CFGS)) {
    writeSeen_ = 0;
    writeDone_ = false;
    return;
  }
  if (writeDone_) {
    // the instruction that started the write has set WR again
    if (!wrSetAgainSeen_) Event("gap write-end sets WR again");
    wrSetAgainSeen_ = true;
    writeDone_ = false;
    EndWrite(bits);
    return;
  }
  const guint64 now = get_cycles().get();
  if (writeSeen_ == 0) {
    writeSeen_ = now;
    get_cycles().clear_break(&unit);
    return;
  }
  if (now - writeSeen_ < static_cast<guint64>(WriteSeconds * CyclesPerSecond())) return;
  writeSeen_ = 0;
  const unsigned tblptr =
      (unit.tblptru.value.get() << 16) | (unit.tblptrh.value.get() << 8) | unit.tblptrl.value.get();
  if (bits & EECON1::FREE) {
    const unsigned words = static_cast<unsigned>(TableWriteUnit::EraseWords(unit));
    const unsigned block = tblptr & ~(words * 2 - 1);
    for (unsigned i = 0; i < words; ++i)
      cpu16_->Processor::init_program_memory(block + 2 * i, 0xFFFFu);
    ++erasesDone_;
  } else {
    const unsigned row = tblptr & ~(RowWords * 2u - 1);
    unsigned* latches = TableWriteUnit::LatchValues(unit);
    for (unsigned i = 0; i < RowWords; ++i) {
      const unsigned held = cpu16_->pma->get_rom(row + 2 * i);
      cpu16_->Processor::init_program_memory(row + 2 * i, held & latches[i] & 0xFFFFu);
      latches[i] = 0xFFFF;
    }
    ++writesDone_;
  }
  writeDone_ = true;
  bp.clear_pm_write();  // ends gpsim's stall inside the instruction
  EndWrite(bits);
}

// Ends a write as gpsim ends the ones it completes.
void ZelvorBridge::EndWrite(unsigned bits) {
  TBL_MODULE& unit = cpu16_->tbl;
  unit.write_is_complete();
  if (bits & EECON1::WREN) {
    unit.eecon2.unready();
  } else {
    unit.eecon2.unarm();
  }
}

Module_Types available_modules[] = {
    {{"zelvor_bridge", "zelvor_bridge"}, ZelvorBridge::Construct},
    {{nullptr, nullptr}, nullptr},
};

}  // namespace

extern "C" {
Module_Types* get_mod_list() { return available_modules; }
}
