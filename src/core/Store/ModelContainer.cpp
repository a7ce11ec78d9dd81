#include "Store/ModelContainer.h"

#include "Store/StoreDatabase.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace purslet {

ModelContainer::ModelContainer(std::unique_ptr<StoreDatabase> database)
    : m_database(std::move(database))
    , m_context(new ModelContext(*m_database))
{
}

ModelContainer::~ModelContainer() = default;

std::unique_ptr<ModelContainer> ModelContainer::open(const std::filesystem::path& file)
{
    std::unique_ptr<ModelContainer> container(new ModelContainer(StoreDatabase::openFile(file)));
    // Rows are read before the file is opened for writing: a file that fails here is untouched.
    container->m_context->load();
    container->m_database->finishOpening();
    return container;
}

std::unique_ptr<ModelContainer> ModelContainer::openInMemory()
{
    std::unique_ptr<ModelContainer> container(new ModelContainer(StoreDatabase::openInMemory()));
    container->m_database->finishOpening();
    return container;
}

std::filesystem::path ModelContainer::defaultLocation()
{
    std::filesystem::path base;
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && std::filesystem::path(data).is_absolute()) {
        base = data;
    } else {
        std::filesystem::path home;
        if (const char* value = std::getenv("HOME"); value && *value) {
            home = value;
        } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        }
        base = home / ".local" / "share";
    }
    return base / "purslet" / "purslet.sqlite";
}

void ModelContainer::refuseWritesForTesting(bool refuse)
{
    m_database->refuseWrites(refuse);
}

} // namespace purslet
