// The meanings of a GRBL 1.1 board's numbered replies: "error:N" answers a line it refused,
// "ALARM:N" announces that it stopped and locked itself. Version 1.1 sends only the numbers.
#pragma once

#include <string>

// "error:9" -> "G-code is locked out during an alarm or jog state"; unknown numbers say so.
std::string GrblErrorMeaning(int code);
// "ALARM:1" -> "hard limit triggered: ..."; unknown numbers say so.
std::string GrblAlarmMeaning(int code);
// A reply line in words: "error:22 (the feed rate has not been set)", "ALARM:2 (...)"; other
// lines as they stand.
std::string GrblReplyInWords(const std::string& line);
