// The THL alert: a complete RIFF/WAVE image held in the program's data (PCM,
// one channel, 44,100 samples per second, 16 bits, 420 ms), so it is played
// from memory with nothing to load.
#pragma once

#include <array>
#include <cstddef>

inline constexpr std::size_t kThlAlertSoundBytes = 37088;
inline constexpr std::size_t kThlAlertSampleBytes = 37044;

extern const std::array<unsigned char, kThlAlertSoundBytes> thlAlertSound;

// Plays the alert without waiting and without the system's default sound
// when it cannot be played. Host thread.
void PlayThlAlertSound();
