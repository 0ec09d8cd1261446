#include "dialogs/certificate_prompt.h"

CertificateTrust AskCertificateTrust(const CertificateInfo &, const std::string &)
{
    return CertificateTrust::Refuse;
}
