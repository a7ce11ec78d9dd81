// Test tool: imports a CSV file into a store the way the app's import screen does (the same
// view model: a safety backup, then every row written by a worker in one transaction, then taken
// in), so a test can kill the process while the rows are being written.
//   purslet-import-probe STORE CSV BACKUPS
// Prints "expenses N" once the store is open, "ready N" when the file is read (N rows to
// import), "writing" once the worker has begun, and "imported N" when the import is stored.
#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Platform/Scheduler.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/UserSettings.h"
#include "Views/Import/ImportViewModel.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>

using namespace purslet;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: purslet-import-probe STORE CSV BACKUPS\n";
        return 64;
    }
    UserSettings settings;
    UserSettings::setStandard(&settings);
    LanguageStore language(settings, {});
    ManualScheduler scheduler;
    std::unique_ptr<ModelContainer> container = ModelContainer::open(argv[1]);
    AppEnvironment environment(AppEnvironment::Services{
        &container->mainContext(), &settings, &language, &scheduler, {}, {}, argv[3], true});
    std::cout << "expenses " << container->mainContext().expenseCount() << std::endl;

    ImportViewModel vm;
    vm.setEnvironment(&environment);
    bool confirmed = false;
    QObject::connect(&vm, &ImportViewModel::changed, [&] {
        switch (vm.phase()) {
        case ImportViewModel::Phase::Ready:
            if (confirmed) {
                std::cout << "failed " << vm.errorMessage().toStdString() << std::endl;
                QCoreApplication::exit(1);
                return;
            }
            if (vm.busy())
                return;
            confirmed = true;
            std::cout << "ready " << vm.toImport() << std::endl;
            vm.confirm();
            break;
        case ImportViewModel::Phase::Failed:
            std::cout << "failed " << vm.errorMessage().toStdString() << std::endl;
            QCoreApplication::exit(1);
            break;
        default:
            break;
        }
    });
    QObject::connect(&vm, &ImportViewModel::progressChanged, [&, told = false]() mutable {
        if (!told && vm.progress() > 0 && vm.progress() < 1) {
            told = true;
            std::cout << "writing" << std::endl;
        }
    });
    QObject::connect(&vm, &ImportViewModel::imported, [](int count) {
        std::cout << "imported " << count << std::endl;
        QCoreApplication::exit(0);
    });
    QObject::connect(vm.safety(), &SafetyBackup::askingChanged, [&] {
        if (vm.safety()->asking()) {
            std::cout << "failed backup " << vm.safety()->message().toStdString() << std::endl;
            QCoreApplication::exit(1);
        }
    });
    QTimer::singleShot(0, [&] { vm.openFile(QString::fromLocal8Bit(argv[2])); });
    return QCoreApplication::exec();
}
