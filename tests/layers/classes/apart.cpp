// A class of the name the other fixture library holds, in a namespace of its own: no clash.
namespace First {
class CApart
{
public:
    CApart();
};
CApart::CApart() = default;
} // namespace First

// Free functions of one namespace in two libraries are no class defined twice.
namespace Shared {
int helper()
{
    return 3;
}
} // namespace Shared
