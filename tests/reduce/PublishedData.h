// The published simulated perfect mirror as a reading table: 200 mm f/6, R 2400, four
// equal-area zones of a Couder mask, raw fixed-source readings. Its published figures, by
// the zone-radius convention: mean radii 3.2 nm surface RMS and K -0.965, Couder radii 1.3 nm
// and K -1.018, Carlin radii 1.8 nm and K -0.986.
#pragma once

inline constexpr const char* kPublishedTable =
    "# Published simulated perfect mirror: 200 mm f/6, Couder mask, raw fixed-source readings\n"
    "diameter 200\n"
    "roc 2400\n"
    "readings fixed-source\n"
    "columns inner outer reading\n"
    "0     50    0.486\n"
    "50    70.7  1.510\n"
    "70.7  86.6  2.589\n"
    "86.6  100   3.662   # the rim\n";
