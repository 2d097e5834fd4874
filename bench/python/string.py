def main():
    for _ in range(100):
        s = ""
        while len(s) < 32767:
            s += "x"
    print(len(s), int(s == "x" * 32767))

main()
