/*
 * Registers the two records commands; both are enabled only while records.started() is true. The
 * recording command flips the flag and uses that flag as its checked state. The lambdas keep a
 * reference to records, so records must outlive the registry's use of these commands.
 */
#include "app/records/record_commands.h"

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/command_registry.h"
#include "app/records/records_feature.h"

namespace veltra {

void registerRecordCommands(CommandRegistry& registry, RecordsFeature& records) {
    auto started = [&records](const CommandParameters&) { return records.started(); };
    registry.add(
        {ID_RECORD_TESTS,
         [&records](CommandContext&) { records.setRecordingEnabled(!records.recordingEnabled()); },
         started, [&records](const CommandParameters&) { return records.recordingEnabled(); }});
    registry.add({ID_RESET_COUNTERS,
                  [&records](CommandContext& c) { records.resetCounters(c.owner, c.language); },
                  started,
                  {}});
}

}  // namespace veltra
