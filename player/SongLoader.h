#pragma once
// Loading a song: from an embedded resource (an LHA archive) or from bytes (an LHA archive, its
// first member that holds a song, or a raw YM file). Each returns whether the song loaded; a
// refused song says why in LoadError and leaves nothing playable. Nothing is raised.

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/Song.h"

bool LoadSongResource(CYmSong& song, const std::string& name);
bool LoadSongBytes(CYmSong& song, const std::string& name, const std::uint8_t* data, std::size_t size,
                   const SongLoadOptions& options = {});
// Reads the song from the image its decruncher holds.
bool ParseSong(CYmSong& song, const SongLoadOptions& options = {});
// Refuses the image as a song: the kind is unknown, nothing is playable, `reason` says why.
bool RefuseSong(CYmSong& song, std::string reason);
// The VTX and PSG loaders: each turns the file in the image into register-major frames of 14
// registers in a new image, as YM3! has them.
bool ParseVtx(CYmSong& song);
bool ParsePsg(CYmSong& song);
// The low `count` bytes of value in reverse order: a big-endian field read on this host.
std::uint32_t SwapBytes(std::uint32_t value, int count);
