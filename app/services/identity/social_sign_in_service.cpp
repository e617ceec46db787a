#include "social_sign_in_service.h"

#include "plugins/plugins.h"
#include "services/identity/linux_identity_provider.h"

namespace SocialSignInService {
std::shared_ptr<IIdentityProvider> provider() {
    if (auto p = Plugins::get<IIdentityProvider>())
        return p;
    static const auto own = std::make_shared<LinuxIdentityProvider>();
    return own;
}
} // namespace SocialSignInService
