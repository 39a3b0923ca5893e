/*
 * Takes a snapshot of a terminal's modes with tcgetattr, compares two snapshots and turns one into
 * text. The flag tables drive the text: describe passes each flag word with its table to
 * describe_flags, then adds the control characters. Comparison and text both mask out the speed
 * bits of the control word, and the stream operator reuses describe, so a failed test assertion
 * prints readable modes.
 */
#include "e2e/terminal_modes.h"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <system_error>

namespace decurly::e2e {

namespace {

struct NamedFlag {
  tcflag_t bit;
  const char* name;
};

constexpr NamedFlag kInputFlags[] = {
    {IGNBRK, "ignbrk"},   {BRKINT, "brkint"}, {IGNPAR, "ignpar"}, {PARMRK, "parmrk"},
    {INPCK, "inpck"},     {ISTRIP, "istrip"}, {INLCR, "inlcr"},   {IGNCR, "igncr"},
    {ICRNL, "icrnl"},     {IXON, "ixon"},     {IXANY, "ixany"},   {IXOFF, "ixoff"},
    {IMAXBEL, "imaxbel"}, {IUTF8, "iutf8"},
};
constexpr NamedFlag kOutputFlags[] = {
    {OPOST, "opost"}, {ONLCR, "onlcr"}, {OCRNL, "ocrnl"}, {ONOCR, "onocr"}, {ONLRET, "onlret"},
};
constexpr NamedFlag kControlFlags[] = {
    {CS8, "cs8"},       {CSTOPB, "cstopb"}, {CREAD, "cread"},
    {PARENB, "parenb"}, {HUPCL, "hupcl"},   {CLOCAL, "clocal"},
};
constexpr NamedFlag kLocalFlags[] = {
    {ISIG, "isig"},       {ICANON, "icanon"}, {ECHO, "echo"},     {ECHOE, "echoe"},
    {ECHOK, "echok"},     {ECHONL, "echonl"}, {NOFLSH, "noflsh"}, {TOSTOP, "tostop"},
    {ECHOCTL, "echoctl"}, {ECHOKE, "echoke"}, {IEXTEN, "iexten"},
};

template <size_t N>
void describe_flags(std::ostream& out, const char* word, tcflag_t value,
                    const NamedFlag (&names)[N]) {
  out << word << ":";
  tcflag_t named = 0;
  for (const NamedFlag& flag : names) {
    named |= flag.bit;
    // The whole mask has to match, since CS8 spans two bits: a test for nonzero would also report
    // cs8 for CS6 or CS7.
    if ((value & flag.bit) == flag.bit) out << " " << flag.name;
  }
  // Bits without a name here still show, so two different modes never print alike.
  if (value & ~named) {
    // For example, ISIG and PENDIN set in the local word give "lflag: isig +0x4000" on Linux, as
    // PENDIN is not in the table.
    char rest[32];
    std::snprintf(rest, sizeof rest, " +0x%x", static_cast<unsigned>(value & ~named));
    out << rest;
  }
}

// The line speed lives in the control word too; it is left out everywhere.
constexpr tcflag_t kSpeedBits = CBAUD | CIBAUD;

}  // namespace

// The braces zero the plain C struct, which would otherwise hold indeterminate values.
TerminalModes::TerminalModes() : modes_{} {}

TerminalModes::TerminalModes(const termios& modes) : modes_(modes) {}

TerminalModes TerminalModes::of(int fd) {
  termios modes;
  if (tcgetattr(fd, &modes) != 0)
    throw std::system_error(errno, std::generic_category(), "tcgetattr");
  return TerminalModes(modes);
}

bool TerminalModes::canonical() const { return (modes_.c_lflag & ICANON) != 0; }

bool TerminalModes::echoes() const { return (modes_.c_lflag & ECHO) != 0; }

bool TerminalModes::signals() const { return (modes_.c_lflag & ISIG) != 0; }

std::string TerminalModes::describe() const {
  std::ostringstream out;
  describe_flags(out, "iflag", modes_.c_iflag, kInputFlags);
  describe_flags(out << "; ", "oflag", modes_.c_oflag, kOutputFlags);
  // Without the mask, the speed bits would show up as an unnamed hexadecimal remainder.
  describe_flags(out << "; ", "cflag", modes_.c_cflag & ~kSpeedBits, kControlFlags);
  describe_flags(out << "; ", "lflag", modes_.c_lflag, kLocalFlags);
  out << "; cc:";
  for (int i = 0; i < NCCS; ++i) out << " " << static_cast<int>(modes_.c_cc[i]);
  // These four already appear in the list above, but only by position; they are repeated by name
  // for the reader.
  out << " (min=" << static_cast<int>(modes_.c_cc[VMIN])
      << " time=" << static_cast<int>(modes_.c_cc[VTIME])
      << " intr=" << static_cast<int>(modes_.c_cc[VINTR])
      << " erase=" << static_cast<int>(modes_.c_cc[VERASE]) << ")";
  return out.str();
}

// Goes field by field rather than over the raw memory of the struct, so padding, the line
// discipline and the separate speed fields have no influence on the result.
bool operator==(const TerminalModes& a, const TerminalModes& b) {
  const termios& x = a.modes_;
  const termios& y = b.modes_;
  if (x.c_iflag != y.c_iflag || x.c_oflag != y.c_oflag || x.c_lflag != y.c_lflag) return false;
  if ((x.c_cflag & ~kSpeedBits) != (y.c_cflag & ~kSpeedBits)) return false;
  for (int i = 0; i < NCCS; ++i) {
    if (x.c_cc[i] != y.c_cc[i]) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const TerminalModes& modes) {
  return out << modes.describe();
}

}  // namespace decurly::e2e
