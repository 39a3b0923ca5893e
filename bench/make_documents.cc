// make_documents KIND OUT [--size BYTES] [--seed N] [--line-length N]
//
// Writes a benchmark document of KIND (prose, dense or long) to OUT: whole
// CR LF lines up to at least BYTES (default 256M; K, M and G are powers of
// 1024). The same arguments give the same bytes on every machine. The
// kinds every-kind, unchanged and mostly-unchanged of the tests are made too.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/documents.h"

namespace {

constexpr std::size_t kDefaultSize = std::size_t{256} << 20;
constexpr std::uint64_t kDefaultSeed = 4;

[[noreturn]] void usage() {
  std::fputs(
      "usage: make_documents prose|dense|long|every-kind|unchanged|mostly-unchanged OUT\n"
      "         [--size BYTES] [--seed N] [--line-length N]\n",
      stderr);
  std::exit(2);
}

std::size_t parse_size(std::string_view text) {
  char* end = nullptr;
  const std::string digits(text);
  std::size_t value = std::strtoull(digits.c_str(), &end, 10);
  if (end == digits.c_str()) usage();
  switch (*end) {
    case 'G':
      value <<= 10;
      [[fallthrough]];
    case 'M':
      value <<= 10;
      [[fallthrough]];
    case 'K':
      value <<= 10;
      ++end;
      break;
    default:
      break;
  }
  if (*end != '\0') usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const auto kind = decurly::testing::document_kind_named(argv[1]);
  if (!kind) usage();
  const char* out_name = argv[2];
  std::size_t size = kDefaultSize;
  std::uint64_t seed = kDefaultSeed;
  std::size_t line_length = 0;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) usage();
    const std::string_view option = argv[i];
    if (option == "--size") {
      size = parse_size(argv[i + 1]);
    } else if (option == "--seed") {
      seed = parse_size(argv[i + 1]);
    } else if (option == "--line-length") {
      line_length = parse_size(argv[i + 1]);
    } else {
      usage();
    }
  }

  std::FILE* out = std::fopen(out_name, "wb");
  if (out == nullptr) {
    std::perror(out_name);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  using decurly::testing::DocumentKind;
  if (*kind == DocumentKind::kProse || *kind == DocumentKind::kDense ||
      *kind == DocumentKind::kLong) {
    decurly::testing::DocumentLines lines(*kind, seed, line_length);
    std::string line;
    for (std::size_t written = 0; written < size; written += line.size() + 2) {
      lines.next_line(line);
      std::fwrite(line.data(), 1, line.size(), out);
      std::fwrite("\r\n", 1, 2, out);
    }
  } else {
    // The kinds that try the line rules are made whole; --line-length does not apply.
    const std::string document =
        decurly::testing::random_document(static_cast<std::uint32_t>(seed), size, *kind);
    std::fwrite(document.data(), 1, document.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(out_name);
    return 1;
  }
  return 0;
}
