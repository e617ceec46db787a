// Links the data layer (app_core and engine_data) on its own. The build fails when a record,
// service or controller uses something only the drawing layer defines; the run fails when
// Qt Widgets is loaded anyway.
#include <link.h>

#include <cstdio>
#include <cstring>

namespace app_core_link_check_detail {
int findWidgets(dl_phdr_info *info, size_t, void *found) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "libQt6Widgets"))
        *static_cast<bool *>(found) = true;
    return 0;
}
} // namespace app_core_link_check_detail

int main() {
    bool widgets = false;
    dl_iterate_phdr(app_core_link_check_detail::findWidgets, &widgets);
    if (widgets) {
        std::fputs("app_core pulled in Qt Widgets\n", stderr);
        return 1;
    }
    std::puts("app_core links alone, without Qt Widgets");
    return 0;
}
