#pragma once

namespace decurly {

class InputStream;
class OutputStream;

/// Converts every line of `input` into `output`: on several threads when
/// the file is large enough and there are processors for them, else on the
/// calling thread. Either way Outfile gets the same bytes. Returns at the
/// end of the data, or at a line boundary once a stop signal has come;
/// throws the first failure, after the lines before it are written. An
/// Infile that changed while it was converted fails with error 70 at the
/// reading place (see fail_if_changed).
void convert_all_lines(InputStream& input, OutputStream& output);

/// The same with `strippers` threads converting beside a cutting and a
/// writer thread, or on the calling thread alone when 0 (or when the
/// threads cannot be had).
void convert_all_lines_with(InputStream& input, OutputStream& output, unsigned strippers);

/// The same on the calling thread alone.
void convert_on_one_thread(InputStream& input, OutputStream& output);

}  // namespace decurly
