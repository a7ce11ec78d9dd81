// A stand-in for the app's first window: holds a store the way the app does (the same lock
// and socket) and saves expenses when told on standard input, so a test can check that a real
// second launch neither disturbs it nor loses what it saved.
//   purslet-instance-probe STORE [--no-server]
// Reads lines "add NOTE" (saves one expense with that note, answers "saved NOTE") and "quit";
// prints "ready" once the store is open and "activated" for each later launch that asked for
// the window. With --no-server it takes only the lock: a holder that cannot answer.
#include "Models/Expense.h"
#include "Platform/SingleInstance.h"
#include "Store/ModelContainer.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QSocketNotifier>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const std::filesystem::path store = argv[1];
    const bool noServer = argc > 2 && std::string(argv[2]) == "--no-server";

    purslet::SingleInstance instance(store);
    QLockFile bareLock(purslet::SingleInstance::lockFilePath(store));
    if (noServer) {
        std::filesystem::create_directories(store.parent_path());
        bareLock.setStaleLockTime(0);
        if (!bareLock.tryLock(0)) {
            std::cout << "failed: locked" << std::endl;
            return 1;
        }
    } else if (instance.claim(false) != purslet::SingleInstance::Outcome::primary) {
        std::cout << "failed: " << instance.errorText().toStdString() << std::endl;
        return 1;
    }
    QObject::connect(&instance, &purslet::SingleInstance::activationRequested,
                     [] { std::cout << "activated" << std::endl; });

    std::unique_ptr<purslet::ModelContainer> container = purslet::ModelContainer::open(store);
    purslet::ModelContext& context = container->mainContext();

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
