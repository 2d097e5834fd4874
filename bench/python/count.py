def main():
    s = 0.0
    for i in range(4000000):
        s += i
    print(s)

main()
