// Ogg Vorbis files, the form the game's sound clips are shipped in (small to download),
// decoded whole with stb_vorbis into the same 16-bit samples as a WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/native/wav.h"

namespace pieces::native {

// False with the reason in why when the bytes are not an Ogg Vorbis stream we can play.
bool DecodeVorbis(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& why);

// A clip's file, WAV or Ogg Vorbis, told apart by its first bytes rather than its name.
bool DecodeSoundFile(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& why);
bool LoadSoundFile(const std::string& path, WavData& out, std::string& why);

}  // namespace pieces::native
