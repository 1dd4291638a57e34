// The command registry: enabled and checked states as functions of the
// connection's parameters, one owner per identifier, dispatch only of enabled
// commands with a handler; and the dialogs' registrations.

#include "app/commands/command_registry.h"

#include <QtTest>
#include <stdexcept>

#include "app/commands/command_context.h"
#include "app/commands/command_ids.h"
#include "app/commands/device_work_runner.h"
#include "dialogs/dialog_commands.h"
#include "engine/tester_session.h"
#include "sim/simulated_bus.h"
#include "tests/support/no_pause.h"
#include "tests/support/recording_prompts.h"

using namespace veltra;

namespace {

// Builds a connected parameter set for one family; every other field keeps its default, which the
// tests below read as no config flags set and the Chinese language.
CommandParameters parameters(DeviceFamily family, bool delayCounter = false) {
    CommandParameters p;
    p.connected = true;
    p.family = family;
    p.delayCounterOffered = delayCounter;
    return p;
}

// Says yes to the safe-running-mode question and ignores parameter reads, so the session built
// over it needs no operator answer.
struct QuietObserver final : SessionObserver {
    bool confirmSafeRunningMode(std::stop_token) override { return true; }
    void deviceParametersRead(const DeviceParameters&) override {}
};

// A context over a channel with no tester behind it.
struct ContextParts {
    // Members are built in declaration order, and each later one takes earlier ones by reference:
    // bus and pacer before device, device before session, all of them before context, so moving a
    // member up would hand out a reference to an unbuilt object.
    sim::SimulatedBus bus;
    testing::NoPause pacer;
    CUSBChannel device{bus, pacer};
    ChannelState state;
    QuietObserver observer;
    std::atomic<std::int64_t> delayCount{0};
    TesterSession session{device, state, observer, delayCount};
    testing::RecordingPrompts prompts;
    DeviceWorkRunner runner{nullptr};
    RawDataHold hold;
    CommandContext context{device, state,      session, prompts,          runner,
                           hold,   delayCount, nullptr, Language::English};
};

}  // namespace

class CommandRegistryTest : public QObject {
    Q_OBJECT

private slots:
    void dialogCommandsEnabledByFamilyAndDistributor() {
        CommandRegistry registry;
        registerDialogCommands(registry);
        struct Case {
            int id;
            bool single;
            bool multi;
        };
        // Expected enabled state in each family with the delay counter not offered: ID_SETTING
        // belongs to the single-board family only, ID_EXPAND_SETTING to the multi-board one only.
        const Case cases[] = {
            {ID_SETTING, true, false},        {ID_EXPAND_SETTING, false, true},
            {ID_CONTEXT_SETTING, true, true}, {ID_ONE_KEY_SETTING, true, true},
            {ID_DELAY_COUNTER, false, false},
        };
        for (const Case& c : cases) {
            QCOMPARE(registry.enabled(c.id, parameters(DeviceFamily::SingleBoard)), c.single);
            QCOMPARE(registry.enabled(c.id, parameters(DeviceFamily::MultiBoard)), c.multi);
        }
        // The delay counter turns on once the distributor offers it, here on a multi-board tester.
        QCOMPARE(registry.enabled(ID_DELAY_COUNTER, parameters(DeviceFamily::MultiBoard, true)),
                 true);
        // Nobody registered these: the menu table's state holds.
        QCOMPARE(registry.enabled(ID_SAVE_OLD_FORMAT, parameters(DeviceFamily::SingleBoard)),
                 std::nullopt);
        // Being registered does not make checked answer: ID_SETTING also yields nullopt.
        QCOMPARE(registry.checked(ID_SETTING, parameters(DeviceFamily::SingleBoard)), std::nullopt);
    }

    void checkedFollowsTheConfigCache() {
        CommandRegistry registry;
        // The fields are id, handler, enabled rule and checked rule; only the checked rule is set,
        // and it reads the buzzer flag from the parameters' config cache.
        registry.add({ID_BUZZER_ENABLE, {}, {}, [](const CommandParameters& p) {
                          return p.config.flag(BUZZERENABLE);
                      }});
        CommandParameters p = parameters(DeviceFamily::SingleBoard);
        QCOMPARE(registry.checked(ID_BUZZER_ENABLE, p), false);
        p.config.setFlag(BUZZERENABLE, true);
        QCOMPARE(registry.checked(ID_BUZZER_ENABLE, p), true);
        // Without CONFIG_LANGUAGE_ENGLISH the config reads as Chinese; setting that flag switches
        // language() to English.
        QCOMPARE(p.language(), Language::Chinese);
        p.config.setFlag(CONFIG_LANGUAGE_ENGLISH, true);
        QCOMPARE(p.language(), Language::English);
    }

    void eachIdentifierHasOneOwner() {
        CommandRegistry registry;
        registerDialogCommands(registry);
        // A second owner for a registered identifier, identifier 0, and a repeated registration of
        // the dialog commands each throw std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, registry.add({ID_ONE_KEY_SETTING, {}, {}, {}}));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, registry.add({0, {}, {}, {}}));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, registerDialogCommands(registry));
        // The refused additions left the registry holding the five dialog identifiers, in this
        // order.
        QCOMPARE(registry.ids(),
                 (std::vector<int>{ID_SETTING, ID_EXPAND_SETTING, ID_CONTEXT_SETTING,
                                   ID_ONE_KEY_SETTING, ID_DELAY_COUNTER}));
    }

    void runsOnlyEnabledCommandsWithAHandler() {
        CommandRegistry registry;
        int runs = 0;
        // Identifier 1 has a handler that counts runs and is enabled only on multi-board testers;
        // identifier 2 has neither handler nor rules.
        registry.add(
            {1,
             [&](CommandContext&) { ++runs; },
             [](const CommandParameters& p) { return p.family == DeviceFamily::MultiBoard; },
             {}});
        registry.add({2, {}, {}, {}});
        // run takes a real context even though this handler ignores it, hence the parts over a bus
        // with no tester.
        ContextParts parts;
        CommandContext& context = parts.context;
        // Disabled for the single-board family: run returns false and the handler is not called.
        QVERIFY(!registry.run(1, context, parameters(DeviceFamily::SingleBoard)));
        QCOMPARE(runs, 0);
        QVERIFY(registry.run(1, context, parameters(DeviceFamily::MultiBoard)));
        QCOMPARE(runs, 1);
        QVERIFY(!registry.run(2, context, parameters(DeviceFamily::MultiBoard)));  // no handler
        QVERIFY(!registry.run(3, context, parameters(DeviceFamily::MultiBoard)));  // unknown
    }
};

QTEST_MAIN(CommandRegistryTest)
#include "command_registry_test.moc"
