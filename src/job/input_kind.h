#pragma once

// What inspection decided about the input; picks the layout table, the parser and the decoder settings.
enum class InputKind {
    Ac3 = 0, // AC-3, or E-AC-3 without Atmos
    TrueHd = 1,
    TrueHdAtmos = 2,
    Eac3Atmos = 3,
};
