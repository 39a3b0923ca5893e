#pragma once

namespace decurly {

class InputStream;
class OutputStream;

/// Converts every line of `input` into `output`: on several threads when
/// the file is large enough and there are processors for them, else on the
/// calling thread. Either way Outfile gets the same bytes. Returns at the
/// end of the data, or at a line boundary once a stop signal has come;
/// throws the first failure, after the lines before it are written.
void convert_all_lines(InputStream& input, OutputStream& output);

/// The same on the calling thread alone.
void convert_on_one_thread(InputStream& input, OutputStream& output);

}  // namespace decurly
