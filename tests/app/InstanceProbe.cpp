// A stand-in for the app's first window: holds a store the way the app does (the same lock
// and socket) and saves expenses when told on standard input, so a test can check that a real
// second launch neither disturbs it nor loses what it saved.
//   purslet-instance-probe STORE [--no-server | --lock-only | --send-open FILE]
// Reads lines "add NOTE" (saves one expense with that note, answers "saved NOTE") and "quit";
// prints "ready" once the store is open and "activated" for each later launch that asked for
// the window, and "open PATH" for each that asked to open a file. With --no-server it takes only
// the lock on the store file: a holder that cannot answer. With --lock-only it takes that lock
// and opens nothing, under the name of another program.
#include "Models/Expense.h"
#include "Platform/SingleInstance.h"
#include "Store/ModelContainer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const std::filesystem::path store = argv[1];
    const bool noServer = argc > 2 && std::string(argv[2]) == "--no-server";

    const bool lockOnly = argc > 2 && std::string(argv[2]) == "--lock-only";
    if (argc > 3 && std::string(argv[2]) == "--send-open") {
        // A later launch asking the holder to open a file: exit 0 once it answered.
        purslet::SingleInstance later(store);
        later.setFileToOpen(std::filesystem::path(argv[3]));
        return later.claim(true) == purslet::SingleInstance::Outcome::handedOver ? 0 : 1;
    }
    purslet::SingleInstance instance(store);
    if (noServer || lockOnly) {
        purslet::ModelContainer::createIfMissing(store);
        const int fd = ::open(store.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            std::cout << "failed: locked" << std::endl;
            return 1;
        }
        if (lockOnly) {
            ::prctl(PR_SET_NAME, "sqlitebrowser");
            std::cout << "ready" << std::endl;
            std::string line;
            while (std::getline(std::cin, line) && line != "quit") {
            }
            return 0;
        }
    } else if (instance.claim(false) != purslet::SingleInstance::Outcome::primary) {
        std::cout << "failed: " << instance.errorText().toStdString() << std::endl;
        return 1;
    }
    QObject::connect(&instance, &purslet::SingleInstance::activationRequested,
                     [] { std::cout << "activated" << std::endl; });
    QObject::connect(&instance, &purslet::SingleInstance::fileOpenRequested,
                     [](const QString& path) { std::cout << "open " << path.toStdString() << std::endl; });

    std::unique_ptr<purslet::ModelContainer> container = purslet::ModelContainer::open(store);
    purslet::ModelContext& context = container->mainContext();
    // Without the categories a new store is made with: another process opening it as the app
    // does would give it the defaults again, which the test looks for.
    for (const purslet::CategoryRef& category : std::vector(context.categories()))
        context.remove(category);
    if (context.trySave()) {
        std::cout << "failed: the defaults could not be removed" << std::endl;
        return 1;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        if (line.rfind("add ", 0) == 0) {
            const std::string note = line.substr(4);
            context.insert(purslet::makeExpense(12.5, purslet::Date(1'700'000'000.0), note, nullptr,
                                                purslet::Date(1'700'000'000.0)));
            if (const auto error = context.trySave())
                std::cout << "not saved " << note << std::endl;
            else
                std::cout << "saved " << note << std::endl;
        }
    });
    std::cout << "ready" << std::endl;
    return QCoreApplication::exec();
}
