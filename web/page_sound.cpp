/*
 * Passes the buffered writes to the page, three doubles each; Flush empties the buffer, Record
 * keeps it.
 */
#include "web/page_sound.h"

#include "web/page_bridge.h"

namespace web {

void OplWrites::Flush(pc::Nanos now) {
  PostOplWrites(writes_.data(), writes_.size() / 3, now);
  writes_.clear();
}

void OplWrites::Record(pc::Nanos end) const {
  RecordOplWrites(writes_.data(), writes_.size() / 3, end);
}

}  // namespace web
