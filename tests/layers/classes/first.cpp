// One of two libraries that each define a class named CTwice (the duplicate-class check's fixture).
class CTwice
{
public:
    CTwice();
    int value() const;
};

CTwice::CTwice() = default;
int CTwice::value() const
{
    return 1;
}
