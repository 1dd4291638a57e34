#pragma once
// The Edit menu's test records commands, registered with one call: recording
// on or off (checked while on) and the counters' reset. Both are enabled once
// the records have started.

namespace veltra {

class CommandRegistry;
class RecordsFeature;

void registerRecordCommands(CommandRegistry& registry, RecordsFeature& records);

}  // namespace veltra
