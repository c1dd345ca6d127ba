#include "program/nucleus_details.hpp"

#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "energy/total_energy.hpp"
#include "fit/energy_parts.hpp"
#include "core/errors.hpp"

namespace emass {
namespace {

class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string nucleusName(double A, double Z) {
    return "A = " + std::to_string(static_cast<long long>(A)) + ", Z = " + std::to_string(static_cast<long long>(Z));
}

}  // namespace

fit::NucleusDetails equilibriumDetails(const RunSettings& settings, const NucleusInput& n, const NucleusResult& r,
                                       const NucleusMethods& methods) {
    DiscardBuffer discard;
    std::ostream nowhere(&discard);
    const MicroscopicFunction microscopic = methods.microscopic(nowhere);
    std::vector<MicroscopicRequest> requests;
    std::vector<double> results;
    ModelParameters params = settings.params;
    EnergyContext ctx{&params, settings.NDIM, n.A, n.Z, 0.0, &nowhere,
                      [&](const MicroscopicRequest& q) {
                          const double v = microscopic(q);
                          requests.push_back(q);
                          results.push_back(v);
                          return v;
                      }};
    ShapeVector shape = r.bestShape;
    const double E = totalEnergy(ctx, shape);
    if (results.size() != 2 && results.size() != 4) {
        throw std::logic_error("equilibriumDetails: " + std::to_string(results.size()) + " microscopic calls");
    }
    fit::NucleusDetails d;
    d.A = n.A;
    d.Z = n.Z;
    // The coefficients as the energy used them (beta2 held to its bounds).
    d.beta2 = requests[0].beta2;
    d.beta3 = requests[0].beta3;
    d.beta4 = requests[0].beta4;
    d.beta6 = requests[0].beta6;
    d.S = results[0] + results[1];
    d.M = results.size() == 4 ? results[2] + results[3] : 0.0;
    const fit::PartsEnergy parts =
        fit::energyFromParts(settings.params, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M);
    d.ELD = parts.ELD;
    d.deformation = parts.deformation;
    d.Esh = parts.Esh;
    d.Eth = parts.E;
    if (E != r.bestEnergy || parts.E != r.bestEnergy || parts.Esh != r.bestEsh) {
        std::ostringstream s;
        s.precision(17);
        s << "the energy of " << nucleusName(n.A, n.Z) << " at its equilibrium shape, " << E << " again and "
          << parts.E << " from its parts, is not the run's " << r.bestEnergy;
        throw std::logic_error(s.str());
    }
    return d;
}

std::string detailsFileHeader(const RunSettings& settings) {
    return fit::detailsHeader(settings.setLabel, settings.NDIM, settings.params);
}

std::size_t detailsBytesToKeep(const RunSettings& settings, const std::vector<NucleusInput>& nuclei, std::size_t kept,
                               const std::string& text, const std::string& name) {
    const std::string header = detailsFileHeader(settings);
    if (text.compare(0, header.size(), header) != 0) {
        throw ReadError(name, "was written for another run (its description of the set, NDIM or columns differs); "
                              "cannot resume into it");
    }
    std::size_t pos = header.size();
    for (std::size_t i = 0; i < kept; ++i) {
        const std::size_t end = text.find('\n', pos);
        const auto lacks = [&] {
            return ReadError(name, "holds the rows of " + std::to_string(i) + " nuclei, the result table of " +
                                       std::to_string(kept) + "; cannot resume (start the run afresh)");
        };
        if (end == std::string::npos) throw lacks();
        std::istringstream row(text.substr(pos, end - pos));
        double A = 0, Z = 0;
        if (!(row >> A >> Z)) throw lacks();
        if (A != nuclei[i].A || Z != nuclei[i].Z) {
            throw ReadError(name, "row " + std::to_string(i + 1) + " is of " + nucleusName(A, Z) +
                                      ", where the run computes " + nucleusName(nuclei[i].A, nuclei[i].Z) +
                                      "; cannot resume into it");
        }
        pos = end + 1;
    }
    return pos;
}

}  // namespace emass
