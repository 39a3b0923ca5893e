#pragma once

#include <string>
#include <string_view>

#include "console/palette.h"
#include "core/version.h"

/// The texts and colours of decurly's dialogue, as the program shows them
/// and the tests expect them. Every message begins with one blank; the two
/// labels of the report head are both 29 characters long, so the two file
/// names start in the same column.
namespace decurly::dialogue {

inline constexpr std::string_view kTitleBanner =
    " DECURLY " DECURLY_VERSION " - removes Vellumark codes from a text file";
inline constexpr std::string_view kRemovingLabel = " Removing Vellumark from...: ";
inline constexpr std::string_view kCreatingLabel = " Creating new file.........: ";
static_assert(kRemovingLabel.size() == 29 && kCreatingLabel.size() == 29);
inline constexpr std::string_view kCommandIs = " Command is... ";
inline constexpr std::string_view kUsage = "DECURLY.EXE Infile Outfile";
inline constexpr std::string_view kCantFind = " Can't find... ";
/// The question: kOverwriteExisting, the Outfile name, kYesNo.
inline constexpr std::string_view kOverwriteExisting = " Overwrite existing ";
inline constexpr std::string_view kYesNo = " (Y/n)";
inline constexpr std::string_view kDone = " Done ";

/// The question before an existing Outfile is replaced, without the
/// prompt's "? ".
inline std::string overwrite_question(std::string_view outfile) {
  return std::string(kOverwriteExisting).append(outfile).append(kYesNo);
}

/// The banner, the labels and the usage text.
inline constexpr int kTextColour = palette::kBrightWhite;
/// The two file names of the report head.
inline constexpr int kNameColour = palette::kLightCyan;
/// Everything after the report head up to " Done ": the question, the
/// missing Infile, the lines written to "SCRN:".
inline constexpr int kConversionColour = palette::kYellow;
/// " Done ", and the failure report.
inline constexpr int kDoneColour = palette::kLightGrey;

}  // namespace decurly::dialogue
