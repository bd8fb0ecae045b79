#pragma once

// What inspection decided about the input; picks the layout table, the parser and the decoder settings.
enum class InputKind {
    Ac3 = 0, // AC-3, or E-AC-3 without Atmos
    TrueHd = 1,
    TrueHdAtmos = 2,
    Eac3Atmos = 3,
};

// TrueHD or E-AC-3 with objects over their channel bed.
inline bool IsAtmos(InputKind kind) {
    return kind == InputKind::TrueHdAtmos || kind == InputKind::Eac3Atmos;
}

// The kind's name in reports.
inline const char* InputKindName(InputKind kind) {
    switch (kind) {
    case InputKind::Ac3:
        return "AC-3 / E-AC-3";
    case InputKind::TrueHd:
        return "TrueHD";
    case InputKind::TrueHdAtmos:
        return "TrueHD Atmos";
    case InputKind::Eac3Atmos:
        break;
    }
    return "E-AC-3 Atmos";
}

// What inspection measured of the input that the output's size follows from.
struct InputTiming {
    double durationSeconds = 0; // 0 when inspection could not tell
    int sampleRate = 0;
    // The duration is only a lower bound, not the length: a bare TrueHD stream's, from its size and highest rate.
    bool durationIsBound = false;

    // The input's length where inspection knows it; 0 for a bound or nothing.
    double KnownLength() const { return durationIsBound ? 0 : durationSeconds; }
};
