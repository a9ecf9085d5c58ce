// The other library's CTwice: another class of the same name (the duplicate-class check's fixture).
class CTwice
{
public:
    CTwice();
    int value() const;

private:
    int m_Other = 2;
};

CTwice::CTwice() = default;
int CTwice::value() const
{
    return m_Other;
}

namespace Second {
// The same name in a namespace of its own is another class.
class CApart
{
public:
    CApart();
};
CApart::CApart() = default;
} // namespace Second
