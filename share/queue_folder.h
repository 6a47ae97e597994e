#pragma once

#include <memory>
#include <string>

#include "share/share_queue.h"

namespace tavin1 {

// $XDG_DATA_HOME/tavin1-decoder (~/.local/share/tavin1-decoder).
std::string ShareDataFolder();
// The queue every part of the program shares: <data folder>/share-queue.sqlite,
// the folder made (readable by the user only) when missing.
std::unique_ptr<ShareQueue> OpenUserShareQueue(std::string& path, std::string& error);

}  // namespace tavin1
