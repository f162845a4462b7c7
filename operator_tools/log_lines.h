// The event log as its readers see it: UTF-16LE lines, each ended by the unit 0x000A, taken in
// pieces of any size without ever cutting a character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace operator_tools {

// The text as the tool's files hold it: UTF-16LE code units, low byte first.
std::string Utf16LeBytes(std::u16string_view text);

// The message of a log line: the line without its time stamp "(dd/mm/YYYY HH:MM:SS): ", or
// without the ": " that stands for an empty stamp.
std::u16string_view MessageOf(std::u16string_view line);

// Collects bytes read from the log, in order, and hands out the complete lines.
class LogLineSplitter {
  public:
    // The next bytes begin inside a line: drop everything up to and including its line feed.
    void SkipToNextLine() { skipping_ = true; }
    void Feed(std::string_view bytes);
    // The lines completed so far, without their line feeds.
    std::vector<std::u16string> TakeLines();
    // The line not yet ended, in whole characters: a lone last byte and a high surrogate
    // whose partner has not come are left out.
    std::u16string Rest() const;
    void Clear();

  private:
    std::string pending_;
    bool skipping_ = false;
};

}  // namespace operator_tools
