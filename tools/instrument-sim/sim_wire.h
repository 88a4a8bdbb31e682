#pragma once
// The meter's own view of the line and of its model: written again here, apart from the host's
// link code, so that a mistake in the host's framing or model table cannot hide behind a
// simulator that shares it.
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;

// The meter's frame: STX, payload, ETX, then the low eight bits of the sum of the payload bytes.
std::uint8_t FrameSum(std::string_view payload);
std::string Frame(std::string_view payload);

enum class Model { Vireomatic, KestrelS2, Tsat3260, Vm9, Lnm4qb, Ln4qbPt };

// The ten-character model field of the identity answer.
std::string IdentityField(Model m);
// The model from a word on the simulator's command line: the identity text, the data-file word
// or the plain name, in any case ("VM-9", "vm9", "KestrelS2", "Tamsel").
bool ModelFromWord(std::string_view word, Model* model);

}  // namespace sim
