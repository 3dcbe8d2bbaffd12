#include "automation/thl_alert_sound.h"

#include <cstdint>

#include "platform/sys/system.h"

namespace {

using Image = std::array<unsigned char, kThlAlertSoundBytes>;

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kSamples = kThlAlertSampleBytes / 2;  // 18,522: 420 ms

constexpr void PutText(Image& image, std::size_t at, const char (&text)[5]) {
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<unsigned char>(text[i]);
}

constexpr void PutLittleEndian(Image& image, std::size_t at, std::uint32_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) image[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Two falling tones, 880 Hz then 660 Hz, each 200 ms with soft 4 ms edges,
// 20 ms apart: a triangle wave, loud enough to be heard over a frequency.
constexpr std::int32_t Sample(std::size_t n) {
  constexpr std::size_t kTone = kRate / 5;            // 200 ms
  constexpr std::size_t kGap = kRate / 50;            // 20 ms
  constexpr std::size_t kEdge = kRate / 250;          // 4 ms
  constexpr std::int64_t kAmplitude = 12000;
  std::size_t start = 0;
  std::uint64_t frequency = 880;
  if (n >= kTone + kGap) {
    start = kTone + kGap;
    frequency = 660;
  }
  const std::size_t offset = n - start;
  if (offset >= kTone) return 0;
  // Phase in 1/65536 turns; the triangle peaks at ±32767.
  const std::uint64_t phase = (offset * frequency * 65536 / kRate) % 65536;
  const std::int64_t triangle = phase < 32768 ? static_cast<std::int64_t>(phase) * 2 - 32768
                                              : (65535 - static_cast<std::int64_t>(phase)) * 2 - 32768;
  std::int64_t envelope = kEdge;
  if (offset < kEdge) envelope = static_cast<std::int64_t>(offset);
  if (kTone - offset < kEdge) envelope = static_cast<std::int64_t>(kTone - offset);
  return static_cast<std::int32_t>(triangle * kAmplitude / 32768 * envelope / static_cast<std::int64_t>(kEdge));
}

constexpr Image MakeAlertImage() {
  Image image{};
  PutText(image, 0, "RIFF");
  PutLittleEndian(image, 4, kThlAlertSoundBytes - 8, 4);
  PutText(image, 8, "WAVE");
  PutText(image, 12, "fmt ");
  PutLittleEndian(image, 16, 16, 4);         // format chunk size
  PutLittleEndian(image, 20, 1, 2);          // PCM
  PutLittleEndian(image, 22, 1, 2);          // one channel
  PutLittleEndian(image, 24, kRate, 4);      // samples per second
  PutLittleEndian(image, 28, kRate * 2, 4);  // bytes per second
  PutLittleEndian(image, 32, 2, 2);          // block align
  PutLittleEndian(image, 34, 16, 2);         // bits per sample
  PutText(image, 36, "data");
  PutLittleEndian(image, 40, kThlAlertSampleBytes, 4);
  for (std::size_t n = 0; n < kSamples; ++n) {
    PutLittleEndian(image, 44 + 2 * n, static_cast<std::uint16_t>(static_cast<std::int16_t>(Sample(n))), 2);
  }
  return image;
}

}  // namespace

constexpr Image thlAlertSound = MakeAlertImage();

void PlayThlAlertSound() {
  PlaySoundFromMemory(thlAlertSound.data(), thlAlertSound.size(), kSoundAsync | kSoundNoDefault | kSoundMemory);
}
