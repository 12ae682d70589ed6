#pragma once
#include <string>

#include "support/ServiceProcess.h"

namespace korva::test {

// The stand-in service with the market and map addresses built for it.
class StandInService : public ServiceProcess {
public:
    using ServiceProcess::ServiceProcess;
    std::string url(const std::string& path) const { return baseUrl() + path; }
};

}  // namespace korva::test
